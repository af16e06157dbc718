#pragma once

#include <filesystem>

#include "app/features_output.h"
#include "app/plot_plan.h"
#include "app/prepared_plot.h"
#include "common/user_interface.h"
#include "engine/circle_run.h"

namespace kuvo3 {

// Speaks for one prepared line of Step 3: shows its texts and messages and appends its
// results line (and its features line), in the order of the step's description. The only
// place that talks to the user interface and the results file while the step runs.
Spoken EmitPlot(const PlannedPlot& plot, const PreparedPlot& prepared, const std::filesystem::path& results,
                FeaturesOutput* features, UserInterface& ui);

}  // namespace kuvo3
