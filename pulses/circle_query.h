#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pulses/normalized_tile.h"
#include "pulses/plot_heights.h"

namespace kuvo3 {

// Reusable working memory of circle queries (one per thread).
struct CircleScratch {
    // One bit per record of the tile being queried: its first echo lies inside the
    // circle, its last echo does.
    std::vector<std::uint64_t> first_inside;
    std::vector<std::uint64_t> last_inside;
    // The heights of the pulses marked, at their records (only those marked are set).
    LargeVector<EchoHeights> heights;
};

// Files in `record` the pulses of `tile` whose first or last echo lies strictly within
// 11.28 m of (centre_x, centre_y), in record order, with the crossed sample marks and
// counts of AddPulseToPlot. Only nearby pulses are tested (through the grid); the filed
// pulses and their order are those of testing every pulse in turn.
void GatherCircle(const NormalizedTile& tile, double centre_x, double centre_y, PlotHeights& record,
                  CircleScratch& scratch);

// The same into a circle's samples: the heights its record's entries would put there.
void GatherCircle(const NormalizedTile& tile, double centre_x, double centre_y, CircleSamples& samples,
                  CircleScratch& scratch);

// The same over several tiles: tile by tile in the given order, record order within each.
void GatherCircle(std::span<const NormalizedTile* const> tiles, double centre_x, double centre_y,
                  PlotHeights& record, CircleScratch& scratch);

}  // namespace kuvo3
