#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/result.h"

namespace kuvo3 {

// How the tile grid's coordinates relate to the survey's own on a root made by
// kuvo3-import, as ROOT/import.txt records it: a shift (grid = survey + (dx, dy)), or a
// reprojection, whose target system the grid's coordinates are in.
struct SurveyFrame {
    double dx = 0;
    double dy = 0;
    std::optional<std::string> crs;  // the system of the survey's coordinates, when known
};

// The frame ROOT/import.txt records; nothing for a root without the file (outputs stay in
// the grid's coordinates there). A file that records neither a shift nor a reprojection is
// a failure naming it.
Result<std::optional<SurveyFrame>> ReadSurveyFrame(const std::filesystem::path& root);

// "A:1:B:2" as "A:1" and "B:2", "X::Y" as "X" and "Y": the two systems of a reprojection.
std::optional<std::pair<std::string, std::string>> SplitReprojection(const std::string& spec);

}  // namespace kuvo3
