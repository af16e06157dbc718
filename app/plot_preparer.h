#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "app/plot_plan.h"
#include "app/prepared_plot.h"
#include "common/worker_pool.h"
#include "engine/circle_plan.h"
#include "engine/tile_source.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/stand_models.h"
#include "pulses/circle_tiles.h"
#include "pulses/plot_heights.h"

namespace kuvo3 {

// The further tiles a whole plot's circle reaches, after its centre's tile, in tile-name order.
std::vector<TileKey> OtherTilesOf(const PlannedPlot& plot);

// The circles of Step 3: one per line with a tile, in file order, gathered from the
// centre's tile (its index in `plan.tiles`, which the circle plan's tiles start with)
// and, with whole plots, the further tiles its circle reaches. A job's record is its line.
CirclePlan CirclePlanOf(const PlotPlan& plan, bool whole_plots, const std::filesystem::path& root);

// Gathers the lines' plots in file order into their records and hands their statistics
// to the pool's workers.
class PlotPreparer {
public:
    PlotPreparer(const PlotPlan& plan, const CirclePlan& circles, TileSource& tiles, WorkerPool& pool,
                 const PercentileLevels& levels, Plots& plots, const StandModels& models)
        : plan_(plan), circles_(circles), tiles_(tiles), pool_(pool), levels_(levels), plots_(plots),
          models_(models) {}

    // Lines are prepared in file order, each once.
    PreparedPlot Prepare(std::size_t line);

private:
    const PlotPlan& plan_;
    const CirclePlan& circles_;
    TileSource& tiles_;
    WorkerPool& pool_;
    const PercentileLevels& levels_;
    Plots& plots_;
    const StandModels& models_;
    std::size_t next_job_ = 0;
    std::size_t next_use_ = 0;
};

}  // namespace kuvo3
