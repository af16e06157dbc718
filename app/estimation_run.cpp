#include "app/estimation_run.h"

#include <deque>
#include <map>
#include <memory>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/features_output.h"
#include "app/plot_plan.h"
#include "app/tile_source.h"
#include "common/message_text.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "common/worker_pool.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/features_file.h"
#include "estimation/plot_estimate.h"
#include "estimation/results_file.h"
#include "estimation/stand_attributes.h"
#include "pulses/circle_tiles.h"

namespace kuvo3 {
namespace {

// Appends `line` to the results file on its own; a failure names the file.
std::optional<Failure> AppendLine(const std::filesystem::path& results, const std::string& line) {
    auto out = OpenResultsFileForAppend(results);
    if (!out) return Failure{out.error()};
    if (auto failure = out->AppendLine(line)) return failure;
    return out->Close();
}

// A further tile of a whole plot: the message naming it when it could not be read, else
// its summary (the messages its normalisation showed).
struct OtherTile {
    std::optional<std::string> problem;
    std::shared_ptr<const TileSummary> tile;
};

// One line of the plot location file, worked out ahead of its turn to speak.
struct PreparedPlot {
    std::optional<std::string> problem;  // the tile message; the line's estimates stay empty
    std::shared_ptr<const TileSummary> tile;
    std::vector<OtherTile> other_tiles;  // whole plots: the further tiles, in gathering order
    std::shared_future<PlotEstimate> estimate;
};

// The further tiles a whole plot's circle reaches, after its centre's tile, in tile-name order.
std::vector<TileKey> OtherTilesOf(const PlannedPlot& plot) {
    std::vector<TileKey> tiles = TilesReachedByCircle(plot.x, plot.y, kPlotRadius);
    if (!tiles.empty()) tiles.erase(tiles.begin());
    return tiles;
}

// The schedule of tile reads: the tile of every line that has one, in file order; with
// whole plots each followed by the further tiles its circle reaches.
TileSchedule ScheduleOf(const PlotPlan& plan, bool whole_plots, const std::filesystem::path& root) {
    TileSchedule schedule;
    schedule.tiles = plan.tiles;
    std::map<std::filesystem::path, std::size_t> index;
    for (std::size_t t = 0; t < schedule.tiles.size(); ++t) index.emplace(schedule.tiles[t], t);
    for (const PlannedPlot& plot : plan.plots) {
        if (plot.tile == kNoTile) continue;
        schedule.uses.push_back(plot.tile);
        schedule.circles.push_back({plot.x, plot.y});
        if (!whole_plots) continue;
        for (const TileKey& key : OtherTilesOf(plot)) {
            const std::filesystem::path path = MapSystemPath(TileFileName(key), root, root);
            const auto [it, added] = index.emplace(path, schedule.tiles.size());
            if (added) schedule.tiles.push_back(path);
            schedule.uses.push_back(it->second);
            schedule.circles.push_back({plot.x, plot.y});
        }
    }
    return schedule;
}

// Gathers the lines' plots in file order and hands their statistics to the workers.
class PlotPreparer {
public:
    PlotPreparer(const PlotPlan& plan, TileSource& tiles, WorkerPool& pool, const PercentileLevels& levels,
                 Plots& plots, bool whole_plots, const StandModels& models)
        : plan_(plan), tiles_(tiles), pool_(pool), levels_(levels), plots_(plots), whole_plots_(whole_plots),
          models_(models) {}

    PreparedPlot Prepare(std::size_t line) {
        const PlannedPlot& plot = plan_.plots[line];
        PreparedPlot prepared;
        const std::string plot_in_message = MessageNumber(plot.plot_number);
        if (plot.tile == kNoTile) {
            prepared.problem = "Plot " + plot_in_message + ": its centre (" + MessageNumber(plot.x) + ", " +
                               MessageNumber(plot.y) + ") lies outside the pulse tile grid; its estimates are left empty.";
            return prepared;
        }
        TileUseLoad load = tiles_.Get(next_use_++);
        // Whole plots: the further tiles, read in their scheduled turn even when the
        // centre's tile failed.
        std::vector<TileUseLoad> other_loads;
        if (whole_plots_) {
            for (std::size_t k = OtherTilesOf(plot).size(); k > 0; --k) other_loads.push_back(tiles_.Get(next_use_++));
        }
        if (!load.ok()) {
            prepared.problem = load.error() + " Plot " + plot_in_message + " is left without estimates.";
            return prepared;
        }
        prepared.tile = load->tile;

        // The centre's tile first, then the further tiles in gathering order.
        PlotHeights& record = plots_[plot.record_number];
        AppendHeights(record, std::move(load->heights));
        for (TileUseLoad& other : other_loads) {
            if (other.ok()) {
                prepared.other_tiles.push_back({std::nullopt, other->tile});
                AppendHeights(record, std::move(other->heights));
            } else {
                prepared.other_tiles.push_back(
                    {other.error() + " Plot " + plot_in_message + " is estimated from the tiles that could be read.", {}});
            }
        }
        // The statistics read a copy while a later line still gathers into the record;
        // at the number's last line they take the heights and the record keeps its counts.
        PlotHeights sample;
        if (plot.next_same_number == kNoLaterLine) {
            sample.pulse_count = record.pulse_count;
            sample.first_count = record.first_count;
            sample.last_count = record.last_count;
            sample.entries = std::exchange(record.entries, {});
        } else {
            sample = record;
        }
        prepared.estimate =
            pool_.Submit([sample = std::move(sample), &levels = levels_, &models = models_] {
                return EstimatePlot(sample, levels, models);
            });
        return prepared;
    }

private:
    const PlotPlan& plan_;
    TileSource& tiles_;
    WorkerPool& pool_;
    const PercentileLevels& levels_;
    Plots& plots_;
    bool whole_plots_;
    const StandModels& models_;
    std::size_t next_use_ = 0;
};

enum class Spoken { Done, Failed, Interrupted };

// Shows a prepared line's texts and messages and appends its results line, in the order
// of the step's description.
Spoken Emit(const PlannedPlot& plot, const PreparedPlot& prepared, const std::filesystem::path& results,
            FeaturesOutput* features, UserInterface& ui) {
    const std::string plot_text = PlainDecimal(plot.plot_number);          // status texts
    const std::string plot_in_message = MessageNumber(plot.plot_number);  // messages
    if (prepared.problem) {
        ui.ShowMessage(*prepared.problem);
        std::optional<Failure> failure = AppendLine(results, FormatEmptyResultsLine(plot.plot_number, plot.x, plot.y));
        if (!failure && features != nullptr) {
            failure = features->AppendLine(FormatFeaturesLine(plot.plot_number, plot.x, plot.y, nullptr));
        }
        if (failure) {
            ui.ShowMessage(failure->message);
            return Spoken::Failed;
        }
        return Spoken::Done;
    }

    ui.SetStatus("Read " + std::to_string(prepared.tile->loaded_count) + " laser pulses to global memory");
    ui.SetStatus(plot_text + " Normalizing lidar heights to DTM...");
    if (!ui.YieldToWindow()) return Spoken::Interrupted;
    prepared.tile->messages.Replay(ui);
    for (const OtherTile& other : prepared.other_tiles) {
        if (other.problem) {
            ui.ShowMessage(*other.problem);
        } else {
            other.tile->messages.Replay(ui);
        }
    }

    auto out = OpenResultsFileForAppend(results);
    if (!out) {
        ui.ShowMessage(out.error());
        return Spoken::Failed;
    }
    const PlotEstimate& estimate = prepared.estimate.get();
    for (const std::string& message : estimate.messages) ui.ShowMessage(message);
    std::optional<Failure> failure = AppendResultsLine(*out, plot.plot_number, plot.x, plot.y, estimate.attributes);
    if (const std::string empty = EmptyEstimatesMessage(plot_in_message, estimate.attributes); !empty.empty()) {
        ui.ShowMessage(empty);
    }
    ui.SetStatus("Normalized heights sorted and percentiles computed");
    if (!failure) failure = out->Close();
    if (!failure && features != nullptr) {
        failure = features->AppendLine(FormatFeaturesLine(plot.plot_number, plot.x, plot.y, &estimate));
    }
    if (failure) {
        ui.ShowMessage(failure->message);
        return Spoken::Failed;
    }
    ui.SetStatus(plot_text + " Ground normalized heights computed!; DONE ESTIMATION!");
    return Spoken::Done;
}

// Plots of `plan` whose circle reaches into another tile that exists under `root`.
std::size_t PlotsOverTileEdge(const PlotPlan& plan, const std::filesystem::path& root) {
    std::map<std::filesystem::path, bool> exists;
    std::size_t count = 0;
    for (const PlannedPlot& plot : plan.plots) {
        if (plot.tile == kNoTile) continue;
        for (const TileKey& key : OtherTilesOf(plot)) {
            const std::filesystem::path path = MapSystemPath(TileFileName(key), root, root);
            auto [it, added] = exists.emplace(path, false);
            if (added) {
                std::error_code error;
                it->second = std::filesystem::is_regular_file(path, error);
            }
            if (it->second) {
                ++count;
                break;
            }
        }
    }
    return count;
}

}  // namespace

bool WholePlotsByDefault(const std::filesystem::path& root) {
    std::error_code error;
    return std::filesystem::is_regular_file(root / kImportRecordName, error);
}

std::optional<std::string> CentreTileOnlyNote(const EstimationNotes& notes, std::string_view how) {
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
    WorkerPool pool(threads > 1 ? threads : 0);
    TileSource tiles(model, ScheduleOf(*plan, options.whole_plots, root), options.tile_cache_bytes, pool);
    PlotPreparer preparer(*plan, tiles, pool, levels, plots, options.whole_plots, *options.models);
    const std::size_t ahead = pool.threads() > 0 ? 2 * pool.threads() + 2 : 0;

    std::deque<PreparedPlot> prepared;
    std::size_t next_to_prepare = 0;
    const std::size_t lines = plan->plots.size();
    for (std::size_t line = 0; line < lines; ++line) {
        while (next_to_prepare < lines && next_to_prepare <= line + ahead) {
            prepared.push_back(preparer.Prepare(next_to_prepare++));
        }
        const PreparedPlot current = std::move(prepared.front());
        prepared.pop_front();
        ui.PlotStarted(line + 1);
        switch (Emit(plan->plots[line], current, results, features ? &*features : nullptr, ui)) {
            case Spoken::Done:
                break;
            case Spoken::Failed:
                return StepOutcome::Failed;
            case Spoken::Interrupted:
                return StepOutcome::Interrupted;
        }
    }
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
    if (notes != nullptr) *notes = EstimationNotes{options.whole_plots ? 0 : PlotsOverTileEdge(*plan, root)};
    return StepOutcome::Completed;
}

}  // namespace kuvo3
