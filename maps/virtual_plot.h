#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "estimation/cumulative_percentiles.h"
#include "estimation/plot_estimate.h"
#include "estimation/stand_attributes.h"
#include "estimation/stand_models.h"
#include "maps/message_tally.h"
#include "pulses/plot_heights.h"

namespace kuvo3 {

// The values of one map pixel: the five estimates and the number of pulses gathered.
// NaN where there is no value.
struct PixelValues {
    StandAttributes attributes;
    double pulses = 0;
    // 1 where a calibrated model's features lie outside the ranges of its fit, else 0;
    // NaN without an estimate or without fitted ranges.
    double outside_fit = 0;
    // The quality layer's flags (see pixel_quality.h).
    std::uint8_t quality = 0;
};

// Work space reused from pixel to pixel by one thread.
struct VirtualPlotScratch {
    PlotEstimateScratch estimate;
    std::vector<const CircleSamples*> parts;
};

// Estimates a virtual plot of the plot radius exactly as Step 3 estimates a whole plot,
// from its circle gathered tile by tile: `parts` holds the samples of what each tile its
// circle reaches filed, the centre's tile first and the others in tile-name order, with nullptr for a
// tile that could not be read. Without the centre's tile every value is NaN. The messages
// of the statistics are counted in `messages`. The estimates come from `models`; open land
// and doubtful pixels are judged as JudgeCircle says.
PixelValues EstimateVirtualPlot(std::span<const CircleSamples* const> parts, const PercentileLevels& levels,
                                MessageTally& messages, VirtualPlotScratch& scratch,
                                const StandModels& models = FixedStandModels());

}  // namespace kuvo3
