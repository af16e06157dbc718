#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/step_outcome.h"
#include "common/user_interface.h"
#include "estimation/stand_models.h"
#include "pulses/plot_heights.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// How Step 3 may use the machine (jobs and cache change nothing of what the run writes or
// shows) and whether it gathers whole plots.
struct EstimationOptions {
    std::size_t jobs = 0;                          // threads; 0: one per core
    std::size_t tile_cache_bytes = std::size_t{1024} << 20;  // tiles kept for later lines
    // Gather each plot from every tile its circle reaches (the centre's tile first, then
    // the others in tile-name order) instead of the centre's tile alone.
    bool whole_plots = false;
    // Also write each line's laser features to this file (whole when the step completes,
    // else left as it was).
    std::optional<std::filesystem::path> features_file;
    // The models of the estimates: the fixed ones unless a models file was read.
    const StandModels* models = &FixedStandModels();
};

// What a completed run has to say at its end, beyond its messages.
struct EstimationNotes {
    // Plots read from their centre's tile alone whose circle reaches into another tile
    // that exists: --whole-plots would gather more of their pulses.
    std::size_t plots_over_tile_edge = 0;
};

// True when `root` was made by kuvo3-import (it holds import.txt): Step 3 gathers whole
// plots there unless told to read the centre's tile only. A root laid out by hand keeps
// the centre's tile.
bool WholePlotsByDefault(const std::filesystem::path& root);

// The line that says how many plots reached over their tile's edge while only their
// centre's tile was read, and how to gather them whole; nothing when none did.
std::optional<std::string> CentreTileOnlyNote(const EstimationNotes& notes, std::string_view how);

// Step 3: walks the plot location file under `root` and, plot by plot, loads the plot's
// tile, normalises its pulses, gathers the plot and appends the plot's results line.
// `plots` is emptied at the start and keeps the run's plot records afterwards (their
// counters; a record's heights are let go once no later line uses its number).
StepOutcome EstimationRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui,
                          Plots& plots, const EstimationOptions& options = {}, EstimationNotes* notes = nullptr);

}  // namespace kuvo3
