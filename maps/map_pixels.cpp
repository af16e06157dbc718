/*
 * Estimates the pixels of a row job in parallel: a pixel's centre selects the tiles its plot
 * circle reaches, the window is asked for them, and the estimate is stored at the pixel's place in
 * the job. Scratch space is kept between calls, so one object serves one Compute at a time.
 */
#include "maps/map_pixels.h"

#include <algorithm>

#include "engine/parallel_for.h"
#include "pulses/circle_tiles.h"
#include "pulses/plot_record.h"

namespace kuvo3 {

// Keeps at least one scratch slot, even for a pool that reports no threads.
MapPixels::MapPixels(const MapGrid& part, WorkerPool& pool, const StandModels& models)
    : part_(part),
      pool_(pool),
      models_(models),
      levels_(FillPercentileLevels()),
      scratch_(std::max<std::size_t>(pool.threads(), 1)) {}

std::vector<PixelValues> MapPixels::Compute(const MapRowJob& job, const TileWindow& window, MessageTally& messages) {
    const std::size_t count = job.Pixels();
    std::vector<PixelValues> pixels(count);
    if (count == 0) return pixels;
    // One tally per worker lets messages be counted without a lock and merged after the loop.
    std::vector<MessageTally> tallies(scratch_.size());
    ParallelFor(pool_, static_cast<std::int64_t>(count), [&](std::int64_t i, std::int32_t worker) {
        const JobPixel pixel = PixelOfJob(job, i);
        const double x = part_.CentreX(pixel.column);
        const double y = part_.CentreY(pixel.row);
        std::vector<const NormalizedTile*> tiles;
        for (const TileKey& key : TilesReachedByCircle(x, y, kPlotRadius)) tiles.push_back(window.Find(key));
        const auto w = static_cast<std::size_t>(worker);
        pixels[pixel.at] = EstimateVirtualPlot(x, y, tiles, levels_, tallies[w], scratch_[w], models_);
    });
    for (const MessageTally& tally : tallies) messages.Add(tally);
    return pixels;
}

}  // namespace kuvo3
