#pragma once

#include <filesystem>

#include "common/step_outcome.h"
#include "common/user_interface.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// Step 2: writes the terrain height under every plot centre of the plot location file
// to the plot heights file, both under `root`. Without a loaded model, or without a
// readable plot location file, it shows a message and touches no file.
StepOutcome WritePlotHeights(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui);

}  // namespace kuvo3
