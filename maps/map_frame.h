#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace kuvo3 {

// The maps of a root made by kuvo3-import lie in the survey's own coordinates (the shift
// undone) and its system when the root records one; `--crs` names the system where it
// records none, and may not contradict it. A legacy root's maps keep the grid's
// coordinates and take `--crs` as it is.
struct MapFrame {
    double dx = 0;  // taken from the grid's coordinates
    double dy = 0;
    std::optional<std::string> crs;
};

// The frame of the maps of `root` with the system `crs` asked for (--crs), or the failure
// that says why they cannot be made.
Result<MapFrame> FrameOfMaps(const std::filesystem::path& root, const std::optional<std::string>& crs);

}  // namespace kuvo3
