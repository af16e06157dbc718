#pragma once

#include <filesystem>

#include "common/step_outcome.h"
#include "common/user_interface.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// The title and filter of the dialog that chooses a terrain header.
inline constexpr const char* kHeaderDialogTitle = "Header file for a height model";
inline constexpr const char* kHeaderDialogFilter = "HDR files (*.hdr)|*.hdr";

// Loads the terrain model described by the header at `header_path` into `model`.
// The raster path of the header is mapped with `root` (see MapSystemPath), relative to
// the header's folder. Every check is made before the first progress text; on any
// failure a message names the file and the problem, and `model` is left as it was.
StepOutcome LoadZmodel(const std::filesystem::path& header_path, const std::filesystem::path& root,
                       TerrainModel& model, UserInterface& ui);

// Step 1 as the menu runs it: asks for a header, then loads it. A cancelled dialog
// changes nothing and shows nothing.
StepOutcome ReadDtm(const std::filesystem::path& root, TerrainModel& model, UserInterface& ui);

}  // namespace kuvo3
