/*
 * Estimates the planned plots and writes one result after another. EstimationRun scans the plot
 * locations into a plan, takes the tile and results locks, starts the output files, and then lets
 * a preparer compute plots, possibly ahead on a worker pool, while the calling thread emits them
 * in plan order. The locks come before any output is started and are held until the function
 * returns. Problems are shown through the user interface and turned into a StepOutcome, while the
 * count of plots cut at a tile edge goes back in the notes for the caller to word.
 */
#include "app/estimation_run.h"

#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "app/features_output.h"
#include "app/plot_plan.h"
#include "app/plot_preparer.h"
#include "app/results_emitter.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "common/worker_pool.h"
#include "engine/circle_plan.h"
#include "engine/circle_run.h"
#include "engine/tile_source.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/results_file.h"
#include "pulses/circle_tiles.h"

namespace kuvo3 {
namespace {

// Plots of `plan` whose circle reaches into another tile that exists under `root`.
std::size_t PlotsOverTileEdge(const PlotPlan& plan, const std::filesystem::path& root) {
    // Remembers each path already looked up, because nearby plots share tiles and the disk need be
    // asked only once per tile.
    std::map<std::filesystem::path, bool> exists;
    std::size_t count = 0;
    for (const PlannedPlot& plot : plan.plots) {
        if (plot.tile == kNoTile) continue;
        for (const TileKey& key : OtherTilesOf(plot)) {
            const std::filesystem::path path = MapSystemPath(TileFileName(key), root, root);
            // emplace leaves an existing entry alone and returns added as false, so the file test
            // below runs only for a path seen for the first time.
            auto [it, added] = exists.emplace(path, false);
            if (added) {
                std::error_code error;
                it->second = std::filesystem::is_regular_file(path, error);
            }
            if (it->second) {
                // Counts plots and not tiles: a circle that reaches into three existing tiles adds
                // 1, because the loop stops at the first one found.
                ++count;
                break;
            }
        }
    }
    return count;
}

}  // namespace

// A missing record and a failed lookup both give false, since the error_code overload does not
// throw; such a root then reads centre tiles only.
bool WholePlotsByDefault(const std::filesystem::path& root) {
    std::error_code error;
    return std::filesystem::is_regular_file(root / kImportRecordName, error);
}

std::optional<std::string> CentreTileOnlyNote(const EstimationNotes& notes, std::string_view how) {
    // A run that gathered whole plots records 0 as well, so it gets no note.
    if (notes.plots_over_tile_edge == 0) return std::nullopt;
    const std::size_t n = notes.plots_over_tile_edge;
    return std::to_string(n) +
           (n == 1 ? " plot reaches over the edge of its centre's tile" : " plots reach over the edge of their centre's tile") +
           " into another tile, and only the centre's tile was read; " + std::string(how) + " gathers whole plots";
}

StepOutcome EstimationRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui,
                          Plots& plots, const EstimationOptions& options, EstimationNotes* notes) {
    if (!model.loaded()) {
        ui.ShowMessage(kNoTerrainModelMessage);
        return StepOutcome::Failed;
    }

    auto plan = ScanPlotLocations(MapSystemPath(kPlotLocationFile, root, root), root);
    if (!plan) {
        ui.ShowMessage(plan.error());
        return StepOutcome::Failed;
    }
    // Cleared only once the plan is read, so a failed scan leaves the caller's plots as they were.
    plots.clear();
    const PercentileLevels levels = FillPercentileLevels();
    const std::filesystem::path results = MapSystemPath(kResultsFile, root, root);
    // The tiles are read while no import writes them; any number of runs read them at once.
    auto tiles_lock = OutputLock::TakeTiles(root, OutputLock::TileUse::Read);
    if (!tiles_lock) {
        ui.ShowMessage(tiles_lock.error());
        return StepOutcome::Failed;
    }
    // One run at a time writes the results file: the lock is held until the step ends,
    // across the opening of the file for each line.
    auto lock = OutputLock::TakeFile(results, "the results file");
    if (!lock) {
        ui.ShowMessage(lock.error());
        return StepOutcome::Failed;
    }
    // Started before the results file, so that a features file that cannot be opened ends the step
    // before StartResultsFile touches earlier results.
    std::optional<FeaturesOutput> features;
    if (options.features_file) {
        auto started = FeaturesOutput::Start(*options.features_file);
        if (!started) {
            ui.ShowMessage(started.error());
            return StepOutcome::Failed;
        }
        features.emplace(std::move(*started));
    }
    if (auto failure = StartResultsFile(results)) {
        ui.ShowMessage(failure->message);
        return StepOutcome::Failed;
    }

    // One thread works alone, in the order of the description; more threads read tiles
    // and compute plots ahead while this thread alone speaks, line by line.
    const std::size_t threads = WorkerPool::ThreadsFor(options.jobs);
    // One thread means an empty pool and nothing prepared ahead. A pool of 4 threads gives 2 * 4 +
    // 2 = 10 plots ahead, which keeps the workers busy while limiting the finished plots that
    // wait.
    WorkerPool pool(threads > 1 ? threads : 0);
    const CirclePlan circles = CirclePlanOf(*plan, options.whole_plots, root);
    TileSource tiles(model, ScheduleOf(circles), options.tile_cache_bytes, pool);
    PlotPreparer preparer(*plan, circles, tiles, pool, levels, plots, *options.models);
    const std::size_t ahead = pool.threads() > 0 ? 2 * pool.threads() + 2 : 0;
    FeaturesOutput* const features_output = features ? &*features : nullptr;
    const Spoken spoken = RunInOrder(
        plan->plots.size(), ahead, [&](std::size_t line) { return preparer.Prepare(line); },
        [&](std::size_t line, const PreparedPlot& prepared) {
            ui.PlotStarted(line + 1);
            return EmitPlot(plan->plots[line], prepared, results, features_output, ui);
        });
    if (spoken == Spoken::Failed) return StepOutcome::Failed;
    if (spoken == Spoken::Interrupted) return StepOutcome::Interrupted;
    // The scan can stop partway through the locations. The plots before that point have been
    // emitted by now; the step still fails, and the features file is not committed.
    if (plan->stop_message) {
        ui.ShowMessage(*plan->stop_message);
        return StepOutcome::Failed;
    }
    if (features) {
        if (auto failure = features->Commit()) {
            ui.ShowMessage(failure->message);
            return StepOutcome::Failed;
        }
    }
    // The count is made only for a caller that wants it, and only after success. Whole plots skip
    // it, as their circles were not cut at the tile edge.
    if (notes != nullptr) *notes = EstimationNotes{options.whole_plots ? 0 : PlotsOverTileEdge(*plan, root)};
    return StepOutcome::Completed;
}

}  // namespace kuvo3
