#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "estimation/cumulative_percentiles.h"

namespace kuvo3::validation {

// The plots of a features file (as Step 3 writes it with --features): by plot number, the
// features of its last line (a number on several lines is one plot gathered from all of
// them, so its last line holds all its pulses). An empty cell is an undefined feature.
struct FeaturesTable {
    std::unordered_map<long long, PlotFeatures> plots;
    std::vector<long long> order;          // plot numbers in the order of their first line
    std::vector<long long> repeated_plots;  // numbers that stood on several lines
};

// Reads the text of a features file: a header naming the column "plot" and the thirteen
// features, then one line per plot. Fails on a missing column, a plot number that is not
// a whole number, or a cell that is not a number, naming its line and column.
Result<FeaturesTable> ReadFeaturesTable(std::string_view text);

// Reads the features file at `path`; a failure names the file (and, when it cannot be
// read, where it comes from).
Result<FeaturesTable> ReadFeaturesFile(const std::filesystem::path& path);

}  // namespace kuvo3::validation
