#include "app/estimation_run.h"

#include <optional>
#include <string>

#include "common/message_text.h"
#include "common/system_paths.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/height_statistics.h"
#include "estimation/results_file.h"
#include "estimation/stand_attributes.h"
#include "pulses/normalize_pulse.h"
#include "pulses/plot_record.h"
#include "pulses/raw_pulse.h"
#include "pulses/tile_file.h"
#include "terrain/plot_location_file.h"

namespace kuvo3 {
namespace {

// The tile that the previous plot loaded, kept for a following plot in the same tile.
struct LoadedTile {
    std::optional<std::filesystem::path> path;
    RawPulses pulses;
};

// Appends `line` to the results file on its own; a failure names the file.
std::optional<Failure> AppendLine(const std::filesystem::path& results, const std::string& line) {
    auto out = OpenResultsFileForAppend(results);
    if (!out) return Failure{out.error()};
    if (auto failure = out->AppendLine(line)) return failure;
    return out->Close();
}

// Loads the plot's tile, reusing the previous plot's when it is the same file.
Result<std::int32_t> LoadPlotTile(const std::filesystem::path& path, LoadedTile& tile) {
    if (tile.path && *tile.path == path) return static_cast<std::int32_t>(tile.pulses.size());
    tile.path.reset();
    auto loaded = LoadTile(path, tile.pulses);
    if (loaded) tile.path = path;
    return loaded;
}

}  // namespace

StepOutcome EstimationRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui,
                          Plots& plots) {
    if (!model.loaded()) {
        ui.ShowMessage(kNoTerrainModelMessage);
        return StepOutcome::Failed;
    }

    auto reader = PlotLocationReader::Open(MapSystemPath(kPlotLocationFile, root, root));
    if (!reader) {
        ui.ShowMessage(reader.error());
        return StepOutcome::Failed;
    }
    plots.clear();
    const PercentileLevels levels = FillPercentileLevels();
    const std::filesystem::path results = MapSystemPath(kResultsFile, root, root);
    if (auto failure = StartResultsFile(results)) {
        ui.ShowMessage(failure->message);
        return StepOutcome::Failed;
    }

    LoadedTile tile;
    while (!reader->AtEnd()) {
        auto location = reader->Next();
        if (!location) {
            ui.ShowMessage(location.error());
            return StepOutcome::Failed;
        }
        ui.PlotStarted(reader->record_number());
        const double plot_number = location->plot_number;
        const double centre_x = location->x;
        const double centre_y = location->y;
        const std::string plot_text = PlainDecimal(plot_number);       // status texts
        const std::string plot_in_message = MessageNumber(plot_number);  // messages

        // A plot whose tile cannot be named or read keeps its line, with empty estimates.
        std::optional<std::string> problem;
        std::int32_t loaded_count = 0;
        if (auto name = TileName(centre_x, centre_y); !name) {
            problem = "Plot " + plot_in_message + ": its centre (" + MessageNumber(centre_x) + ", " +
                      MessageNumber(centre_y) + ") lies outside the pulse tile grid; its estimates are left empty.";
        } else {
            auto loaded = LoadPlotTile(MapSystemPath(*name, root, root), tile);
            if (!loaded) {
                problem = loaded.error() + " Plot " + plot_in_message + " is left without estimates.";
            } else {
                loaded_count = *loaded;
            }
        }
        if (problem) {
            ui.ShowMessage(*problem);
            if (auto failure = AppendLine(results, FormatEmptyResultsLine(plot_number, centre_x, centre_y))) {
                ui.ShowMessage(failure->message);
                return StepOutcome::Failed;
            }
            continue;
        }

        ui.SetStatus("Read " + std::to_string(loaded_count) + " laser pulses to global memory");
        ui.SetStatus(plot_text + " Normalizing lidar heights to DTM...");
        if (!ui.YieldToWindow()) return StepOutcome::Interrupted;

        PlotRecord& record = plots[PlotRecordNumber(plot_number)];
        for (const RawPulse& raw : tile.pulses) {
            const Pulse pulse = NormalizePulse(raw, model, ui);
            AddPulseToPlot(record, centre_x, centre_y, pulse);
        }

        auto out = OpenResultsFileForAppend(results);
        if (!out) {
            ui.ShowMessage(out.error());
            return StepOutcome::Failed;
        }
        const HeightStatistics statistics = ComputeHeightStatistics(record, ui);
        const PercentileTable first_table = ComputeCumulativePercentiles(statistics.first, levels);
        const PercentileTable last_table = ComputeCumulativePercentiles(statistics.last, levels);
        const StandAttributes attributes =
            EstimateStandAttributes(CollectPlotFeatures(statistics, first_table, last_table));
        std::optional<Failure> failure = AppendResultsLine(*out, plot_number, centre_x, centre_y, attributes);
        if (const std::string empty = EmptyEstimatesMessage(plot_in_message, attributes); !empty.empty()) {
            ui.ShowMessage(empty);
        }
        ui.SetStatus("Normalized heights sorted and percentiles computed");
        if (!failure) failure = out->Close();
        if (failure) {
            ui.ShowMessage(failure->message);
            return StepOutcome::Failed;
        }
        ui.SetStatus(plot_text + " Ground normalized heights computed!; DONE ESTIMATION!");
    }
    return StepOutcome::Completed;
}

}  // namespace kuvo3
