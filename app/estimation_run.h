#pragma once

#include <cstddef>
#include <filesystem>

#include "common/step_outcome.h"
#include "common/user_interface.h"
#include "pulses/plot_heights.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// How Step 3 may use the machine. Neither setting changes what the run writes or shows.
struct EstimationOptions {
    std::size_t jobs = 0;                          // threads; 0: one per core
    std::size_t tile_cache_bytes = std::size_t{1024} << 20;  // tiles kept for later lines
};

// Step 3: walks the plot location file under `root` and, plot by plot, loads the plot's
// tile, normalises its pulses, gathers the plot and appends the plot's results line.
// `plots` is emptied at the start and keeps the run's plot records afterwards (their
// counters; a record's heights are let go once no later line uses its number).
StepOutcome EstimationRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui,
                          Plots& plots, const EstimationOptions& options = {});

}  // namespace kuvo3
