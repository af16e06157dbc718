#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace kuvo3 {

inline constexpr std::size_t kNoTile = static_cast<std::size_t>(-1);
inline constexpr std::size_t kNoLaterLine = static_cast<std::size_t>(-1);

// One line of the plot location file with what the run needs to know ahead.
struct PlannedPlot {
    double plot_number = 0;
    double x = 0;
    double y = 0;
    double record_number = 0;            // PlotRecordNumber(plot_number)
    std::size_t tile = kNoTile;          // index into PlotPlan::tiles; kNoTile outside the grid
    std::size_t next_same_number = kNoLaterLine;  // the next line with the same record number
};

// The pre-scan of the plot location file: its records up to the first malformed one,
// the distinct tiles they need (first use first) and, for each line, the next line of
// its plot number.
struct PlotPlan {
    std::vector<PlannedPlot> plots;
    std::vector<std::filesystem::path> tiles;
    // The message of the malformed record that ends the file's usable part, if any: shown
    // after the lines before it are done.
    std::optional<std::string> stop_message;
};

// Reads the plot location file at `path` whole; tile files are named under `root`. A file
// that cannot be opened is a failure (its message).
Result<PlotPlan> ScanPlotLocations(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace kuvo3
