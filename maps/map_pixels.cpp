/*
 * Computes a map job's pixel values by estimating a virtual plot at each pixel centre on the
 * pool's workers. Both Compute overloads run through ComputeEach and differ in how they fill
 * scratch.parts: from circles a lattice window has filed, or by gathering them here from tiles
 * held whole. Each worker has its own scratch and tally, and the tallies are merged after the
 * loop.
 */
#include "maps/map_pixels.h"

#include <algorithm>

#include "engine/parallel_for.h"
#include "pulses/circle_tiles.h"
#include "pulses/plot_record.h"

namespace kuvo3 {

CircleLattice LatticeOf(const MapGrid& part) {
    CircleLattice lattice;
    lattice.step = part.cell;
    for (std::int32_t c = 0; c < part.columns; ++c) lattice.xs.push_back(part.CentreX(c));
    for (std::int32_t r = 0; r < part.rows; ++r) lattice.ys.push_back(part.CentreY(r));
    return lattice;
}

// Keeps references to the part, pool and models, which must outlive it. There is at least one
// scratch, so a pool that reports no threads can still compute.
MapPixels::MapPixels(const MapGrid& part, WorkerPool& pool, const StandModels& models)
    : part_(part),
      pool_(pool),
      models_(models),
      levels_(FillPercentileLevels()),
      scratch_(std::max<std::size_t>(pool.threads(), 1)) {}

template <class Parts>
std::vector<PixelValues> MapPixels::ComputeEach(const MapRowJob& job, MessageTally& messages, Parts&& parts) {
    const std::size_t count = job.Pixels();
    std::vector<PixelValues> pixels(count);
    if (count == 0) return pixels;
    std::vector<MessageTally> tallies(scratch_.size());
    ParallelFor(pool_, static_cast<std::int64_t>(count), [&](std::int64_t i, std::int32_t worker) {
        const JobPixel pixel = PixelOfJob(job, i);
        const auto w = static_cast<std::size_t>(worker);
        Scratch& scratch = scratch_[w];
        parts(pixel, scratch);
        // Pixels are computed in strip order but land at their row-order index, which differs for
        // each i, so no two workers write the same element.
        pixels[pixel.at] = EstimateVirtualPlot(scratch.parts, levels_, tallies[w], scratch.plot, models_);
    });
    for (const MessageTally& tally : tallies) messages.Add(tally);
    return pixels;
}

std::vector<PixelValues> MapPixels::Compute(const MapRowJob& job, const LatticeWindow& window,
                                            MessageTally& messages) {
    return ComputeEach(job, messages, [&](const JobPixel& pixel, Scratch& scratch) {
        window.PartsOf(pixel.row, pixel.column, scratch.parts);
    });
}

std::vector<PixelValues> MapPixels::Compute(const MapRowJob& job, const TileWindow& window, MessageTally& messages) {
    return ComputeEach(job, messages, [&](const JobPixel& pixel, Scratch& scratch) {
        const double x = part_.CentreX(pixel.column);
        const double y = part_.CentreY(pixel.row);
        const std::vector<TileKey> tiles = TilesReachedByCircle(x, y, kPlotRadius);
        // Grown before the loop, because parts keeps pointers into it that a resize in between
        // could leave dangling.
        if (scratch.gathered.size() < tiles.size()) scratch.gathered.resize(tiles.size());
        scratch.parts.clear();
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const NormalizedTile* tile = window.Find(tiles[k]);
            if (tile == nullptr) {
                // The null keeps parts[k] in step with tiles[k] when the window lacks the tile.
                scratch.parts.push_back(nullptr);
                continue;
            }
            CircleSamples& part = scratch.gathered[k];
            ClearSamples(part);
            GatherCircle(*tile, x, y, part, scratch.circle);
            scratch.parts.push_back(&part);
        }
    });
}

}  // namespace kuvo3
