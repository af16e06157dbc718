#pragma once

#include <filesystem>

#include "common/step_outcome.h"
#include "common/user_interface.h"
#include "pulses/plot_record.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// How Step 3 gathers a plot's pulses.
struct EstimationOptions {
    // Gather each plot from every tile its circle reaches (the centre's tile first, then
    // the others in tile-name order) instead of the centre's tile alone.
    bool whole_plots = false;
};

// Step 3: walks the plot location file under `root` and, plot by plot, loads the plot's
// tile, normalises its pulses, gathers the plot and appends the plot's results line.
// `plots` is emptied at the start and keeps the run's plot records afterwards.
StepOutcome EstimationRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui,
                          Plots& plots, const EstimationOptions& options = {});

}  // namespace kuvo3
