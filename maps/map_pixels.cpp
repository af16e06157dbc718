#include "maps/map_pixels.h"

#include <algorithm>

#include "engine/parallel_for.h"

namespace kuvo3 {

CircleLattice LatticeOf(const MapGrid& part) {
    CircleLattice lattice;
    for (std::int32_t c = 0; c < part.columns; ++c) lattice.xs.push_back(part.CentreX(c));
    for (std::int32_t r = 0; r < part.rows; ++r) lattice.ys.push_back(part.CentreY(r));
    return lattice;
}

MapPixels::MapPixels(const MapGrid& part, WorkerPool& pool, const StandModels& models)
    : part_(part),
      pool_(pool),
      models_(models),
      levels_(FillPercentileLevels()),
      scratch_(std::max<std::size_t>(pool.threads(), 1)) {}

std::vector<PixelValues> MapPixels::Compute(const MapRowJob& job, const LatticeWindow& window,
                                            MessageTally& messages) {
    const std::size_t count = job.Pixels();
    std::vector<PixelValues> pixels(count);
    if (count == 0) return pixels;
    std::vector<MessageTally> tallies(scratch_.size());
    ParallelFor(pool_, static_cast<std::int64_t>(count), [&](std::int64_t i, std::int32_t worker) {
        const JobPixel pixel = PixelOfJob(job, i);
        const auto w = static_cast<std::size_t>(worker);
        Scratch& scratch = scratch_[w];
        window.PartsOf(pixel.row, pixel.column, scratch.parts);
        pixels[pixel.at] = EstimateVirtualPlot(scratch.parts, levels_, tallies[w], scratch.plot, models_);
    });
    for (const MessageTally& tally : tallies) messages.Add(tally);
    return pixels;
}

}  // namespace kuvo3
