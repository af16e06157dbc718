#include "app/estimation_run.h"

#include <fstream>
#include <optional>
#include <string>

#include "common/number_format.h"
#include "common/system_paths.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/height_statistics.h"
#include "estimation/results_file.h"
#include "estimation/stand_attributes.h"
#include "pulses/circle_tiles.h"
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

std::string CannotAppendMessage(const std::filesystem::path& results) {
    return "Cannot append to the results file " + DisplayPath(results) + ".";
}

// Appends `line` to the results file on its own; false when that fails.
bool AppendLine(const std::filesystem::path& results, const std::string& line) {
    std::ofstream out(results, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << line;
    out.close();
    return !out.fail();
}

// Loads the plot's tile, reusing the previous plot's when it is the same file.
Result<std::int32_t> LoadPlotTile(const std::filesystem::path& path, LoadedTile& tile) {
    if (tile.path && *tile.path == path) return static_cast<std::int32_t>(tile.pulses.size());
    tile.path.reset();
    auto loaded = LoadTile(path, tile.pulses);
    if (loaded) tile.path = path;
    return loaded;
}

// Whole plots: offers the pulses of the other tiles the plot's circle reaches, in
// tile-name order, after those of the centre's tile. A tile that cannot be read is named
// in a message and the plot goes on with the tiles that could be read.
void GatherFromOtherTiles(const TerrainModel& model, const std::filesystem::path& root, double centre_x,
                          double centre_y, const std::string& plot_text, UserInterface& ui, PlotRecord& record,
                          RawPulses& scratch) {
    const std::vector<TileKey> tiles = TilesReachedByCircle(centre_x, centre_y, kPlotRadius);
    for (std::size_t t = 1; t < tiles.size(); ++t) {
        auto loaded = LoadTile(MapSystemPath(TileFileName(tiles[t]), root, root), scratch);
        if (!loaded) {
            ui.ShowMessage(loaded.error() + " Plot " + plot_text + " is estimated from the tiles that could be read.");
            continue;
        }
        for (const RawPulse& raw : scratch) {
            const Pulse pulse = NormalizePulse(raw, model, ui);
            AddPulseToPlot(record, centre_x, centre_y, pulse);
        }
    }
}

}  // namespace

StepOutcome EstimationRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui,
                          Plots& plots, const EstimationOptions& options) {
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
    RawPulses other_tile;
    while (!reader->AtEnd()) {
        auto location = reader->Next();
        if (!location) {
            ui.ShowMessage(location.error());
            return StepOutcome::Failed;
        }
        const double plot_number = location->plot_number;
        const double centre_x = location->x;
        const double centre_y = location->y;
        const std::string plot_text = ShortestDecimal(plot_number);

        // A plot whose tile cannot be named or read keeps its line, with empty estimates.
        std::optional<std::string> problem;
        std::int32_t loaded_count = 0;
        if (auto name = TileName(centre_x, centre_y); !name) {
            problem = "Plot " + plot_text + ": its centre (" + FormatNumber(centre_x, "0.00") + ", " +
                      FormatNumber(centre_y, "0.00") + ") lies outside the pulse tile grid; its estimates are left empty.";
        } else {
            auto loaded = LoadPlotTile(MapSystemPath(*name, root, root), tile);
            if (!loaded) {
                problem = loaded.error() + " Plot " + plot_text + " is left without estimates.";
            } else {
                loaded_count = *loaded;
            }
        }
        if (problem) {
            ui.ShowMessage(*problem);
            if (!AppendLine(results, FormatEmptyResultsLine(plot_number, centre_x, centre_y))) {
                ui.ShowMessage(CannotAppendMessage(results));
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
        if (options.whole_plots) {
            GatherFromOtherTiles(model, root, centre_x, centre_y, plot_text, ui, record, other_tile);
        }

        std::ofstream out(results, std::ios::binary | std::ios::app);
        if (!out) {
            ui.ShowMessage(CannotAppendMessage(results));
            return StepOutcome::Failed;
        }
        const HeightStatistics statistics = ComputeHeightStatistics(record, ui);
        const PercentileTable first_table = ComputeCumulativePercentiles(statistics.first, levels);
        const PercentileTable last_table = ComputeCumulativePercentiles(statistics.last, levels);
        const StandAttributes attributes =
            EstimateStandAttributes(CollectPlotFeatures(statistics, first_table, last_table));
        const bool written = AppendResultsLine(out, plot_number, centre_x, centre_y, attributes);
        if (const std::string empty = EmptyEstimatesMessage(plot_text, attributes); !empty.empty()) {
            ui.ShowMessage(empty);
        }
        ui.SetStatus("Normalized heights sorted and percentiles computed");
        out.close();
        if (!written || out.fail()) {
            ui.ShowMessage(CannotAppendMessage(results));
            return StepOutcome::Failed;
        }
        ui.SetStatus(plot_text + " Ground normalized heights computed!; DONE ESTIMATION!");
    }
    return StepOutcome::Completed;
}

}  // namespace kuvo3
