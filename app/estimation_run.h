#pragma once

#include <filesystem>

#include "common/step_outcome.h"
#include "common/user_interface.h"
#include "pulses/plot_record.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// Step 3: walks the plot location file under `root` and, plot by plot, loads the plot's
// tile, normalises its pulses, gathers the plot and appends the plot's results line.
// `plots` is emptied at the start and keeps the run's plot records afterwards.
StepOutcome EstimationRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui,
                          Plots& plots);

}  // namespace kuvo3
