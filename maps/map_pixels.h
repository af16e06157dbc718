#pragma once

#include <vector>

#include "common/worker_pool.h"
#include "engine/lattice_window.h"
#include "engine/tile_window.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/stand_models.h"
#include "maps/map_grid.h"
#include "maps/map_plan.h"
#include "maps/message_tally.h"
#include "maps/virtual_plot.h"
#include "pulses/circle_query.h"

namespace kuvo3 {

// The lattice of a part's pixel centres.
CircleLattice LatticeOf(const MapGrid& part);

// Computes the pixels of map jobs on a pool's workers, each pixel the virtual plot centred
// on it, from the circles a window gathered. Keeps each worker's working memory from job
// to job.
class MapPixels {
public:
    MapPixels(const MapGrid& part, WorkerPool& pool, const StandModels& models);

    // The job's pixels in row order; the messages of their statistics are counted in
    // `messages`. The window has read the tiles of the job's row.
    std::vector<PixelValues> Compute(const MapRowJob& job, const LatticeWindow& window, MessageTally& messages);
    // The same from the tiles a tile window holds (for the job's row).
    std::vector<PixelValues> Compute(const MapRowJob& job, const TileWindow& window, MessageTally& messages);

private:
    const MapGrid& part_;
    WorkerPool& pool_;
    const StandModels& models_;
    PercentileLevels levels_;
    // One per worker.
    struct Scratch {
        VirtualPlotScratch plot;
        std::vector<const CircleSamples*> parts;
        std::vector<CircleSamples> gathered;  // a circle's parts gathered from held tiles
        CircleScratch circle;
    };
    // Computes every pixel of `job`, pixel(i, scratch) giving the i-th's parts in scratch.parts.
    template <class Parts>
    std::vector<PixelValues> ComputeEach(const MapRowJob& job, MessageTally& messages, Parts&& parts);
    std::vector<Scratch> scratch_;
};

}  // namespace kuvo3
