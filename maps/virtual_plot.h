#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "estimation/cumulative_percentiles.h"
#include "estimation/stand_attributes.h"
#include "maps/band_tile.h"
#include "maps/message_tally.h"

namespace kuvo3 {

// The values of one map pixel: the five estimates and the number of pulses gathered.
// NaN where there is no value.
struct PixelValues {
    StandAttributes attributes;
    double pulses = 0;
};

// Work space reused from pixel to pixel by one thread.
struct VirtualPlotScratch {
    PlotRecord record;
    std::vector<std::int32_t> candidates;
};

// Estimates a virtual plot of the plot radius about (centre_x, centre_y) exactly as
// Step 3 estimates a whole plot: `tiles` are the tiles its circle reaches, the centre's
// tile first and the others in tile-name order, with nullptr for a tile that could not be
// read. Without the centre's tile every value is NaN. The messages of the statistics are
// counted in `messages`.
PixelValues EstimateVirtualPlot(double centre_x, double centre_y, std::span<const BandTile* const> tiles,
                                const PercentileLevels& levels, MessageTally& messages, VirtualPlotScratch& scratch);

}  // namespace kuvo3
