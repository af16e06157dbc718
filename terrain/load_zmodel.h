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

// A window of map coordinates: the cells of the terrain model that it touches.
struct TerrainWindow {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};

// LoadZmodel, keeping only the cells under `window` (and a cell more on every side) of the
// grid: with the same checks, messages and status texts (the rows counted over the window),
// and heights found for the points of the window exactly as the whole model finds them.
// For a run that reads the model over part of its area only (a map's part), so that its
// memory does not grow with the model's. A window outside the grid keeps nothing; every
// point then lies outside the model.
StepOutcome LoadZmodelWindow(const std::filesystem::path& header_path, const std::filesystem::path& root,
                             const TerrainWindow& window, TerrainModel& model, UserInterface& ui);

// Step 1 as the menu runs it: asks for a header, then loads it. A cancelled dialog
// changes nothing and shows nothing.
StepOutcome ReadDtm(const std::filesystem::path& root, TerrainModel& model, UserInterface& ui);

}  // namespace kuvo3
