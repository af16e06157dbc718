#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/result.h"
#include "pulses/normalized_tile.h"
#include "pulses/plot_heights.h"
#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// The centre of a plot circle (of the plot radius) asked of a tile.
struct CircleCentre {
    double x = 0;
    double y = 0;
};

// What one pass over a tile's records gives: its record count, the log of the messages
// that normalising every pulse shows, and for each circle asked the pulses it files.
struct TileCircles {
    std::int32_t loaded_count = 0;
    NormalizationLog messages;
    // Per circle, in the order asked: the pulses whose first or last echo lies strictly
    // within the plot radius of its centre, in record order, with the counts and crossed
    // marks of AddPulseToPlot and the heights NormalizePulse gives.
    std::vector<PlotHeights> circles;
};

// A little more than a circle files of a 100 m tile's `records` pulses when they are
// spread evenly over the tile: what a gather reserves, and what a cache may plan for.
std::size_t ExpectedCircleEntries(std::size_t records);

// Gathers `circles` from `pulses` in one pass: what normalising every pulse and testing it
// against each circle in turn gives, while heights are computed only for the pulses that
// some circle files.
TileCircles GatherTileCircles(std::span<const RawPulse> pulses, const TerrainModel& model,
                              std::span<const CircleCentre> circles);

// The same straight from the tile file at `path`, read with plain block reads into
// `buffer` (reused between calls): no pulse is kept beyond its block. The failures are
// those of ReadTileRecords, with the same texts; memory running out is a failure naming
// the tile. Never throws.
Result<TileCircles> ReadTileCircles(const std::filesystem::path& path, const TerrainModel& model,
                                    std::vector<unsigned char>& buffer, std::span<const CircleCentre> circles);

}  // namespace kuvo3
