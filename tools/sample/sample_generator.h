#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.h"
#include "tools/sample/echo_cases.h"
#include "tools/sample/forest_model.h"
#include "tools/sample/sample_options.h"

namespace kuvo3::sample {

// The files of a generation, relative to the root.
inline constexpr const char* kTerrainHeaderPath = "dtm/sample.hdr";
inline constexpr const char* kTerrainRasterName = "sample.bin";
inline constexpr const char* kTileFolderPath = "data/als2004/repros/bin";
inline constexpr const char* kPlotLocationPath = "data/kuvo3_alat.txt";
inline constexpr const char* kPlotTruthPath = "truth/plots_truth.csv";
inline constexpr const char* kTreesPath = "truth/trees.csv";

// The simulated trees of one stand type inside the area.
struct StandTypeSummary {
    std::int64_t trees = 0;
    double mean_height = 0;
    double hgm = 0;  // basal-area-weighted mean height
    std::int32_t plots = 0;
};

struct GenerationSummary {
    std::int32_t tiles = 0;
    std::int64_t pulses = 0;
    std::int64_t multi_echo_pulses = 0;  // first and last distance differ
    std::int64_t dropped_pulses = 0;     // first echo outside the area's tiles
    std::array<std::int64_t, kEchoCaseCount> echo_cases{};
    std::int32_t plot_lines = 0;
    std::int32_t repeated_plot_number = 0;
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    std::array<StandTypeSummary, kStandTypes.size()> stand_types{};
    std::int32_t files = 0;
    std::uint64_t bytes = 0;
};

// Writes the whole input set under options.root; the same options give the same bytes.
Result<GenerationSummary> GenerateSample(const SampleOptions& options);

}  // namespace kuvo3::sample
