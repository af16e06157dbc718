#pragma once

#include <vector>

#include "common/worker_pool.h"
#include "engine/tile_window.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/stand_models.h"
#include "maps/map_grid.h"
#include "maps/map_plan.h"
#include "maps/message_tally.h"
#include "maps/virtual_plot.h"

namespace kuvo3 {

// Computes the pixels of map jobs on a pool's workers, each pixel the virtual plot centred
// on it, from the tiles a window holds. Keeps each worker's working memory from job to job.
class MapPixels {
public:
    MapPixels(const MapGrid& part, WorkerPool& pool, const StandModels& models);

    // The job's pixels in row order; the messages of their statistics are counted in
    // `messages`. The window holds the tiles of the job's row.
    std::vector<PixelValues> Compute(const MapRowJob& job, const TileWindow& window, MessageTally& messages);

private:
    const MapGrid& part_;
    WorkerPool& pool_;
    const StandModels& models_;
    PercentileLevels levels_;
    std::vector<VirtualPlotScratch> scratch_;  // one per worker
};

}  // namespace kuvo3
