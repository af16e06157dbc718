#pragma once

#include <array>

#include "estimation/height_statistics.h"

namespace kuvo3 {

// Positions 1..11 hold the levels 0.05, 0.1, 0.2, ..., 0.9, 0.95; position 0 stays 0.
using PercentileLevels = std::array<double, 12>;

PercentileLevels FillPercentileLevels();

struct PercentileRow {
    double target = 0;
    double height = 0;
    double proportion = 0;
};

// Row j - 1 belongs to level j.
using PercentileTable = std::array<PercentileRow, 11>;

// The cumulative percentile table of one sample.
PercentileTable ComputeCumulativePercentiles(const EchoSample& sample, const PercentileLevels& levels);

// The plot features that the stand attribute models read (and the rest of the 44
// percentile features, by level position 1..11 at index 0..10). NaN marks an undefined
// feature.
struct PlotFeatures {
    double hf_mean = 0;
    double hl_mean = 0;
    double hl_cv = 0;
    double f_cover = 0;
    double l_cover = 0;
    std::array<double, 11> hf{};
    std::array<double, 11> pf{};
    std::array<double, 11> hl{};
    std::array<double, 11> pl{};
};

// Copies the features out of the statistics and the two tables. An empty sample makes
// its cover, mean and percentile features undefined.
PlotFeatures CollectPlotFeatures(const HeightStatistics& statistics, const PercentileTable& first_table,
                                 const PercentileTable& last_table);

}  // namespace kuvo3
