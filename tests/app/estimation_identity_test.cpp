// The engine against the plainest reading of Step 3: every plot loads its tile again,
// normalises every pulse and tests it against the circle. Whatever the threads and the
// tile cache, the run must show and write exactly what that reading shows and writes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/estimation_run.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "estimation/cumulative_percentiles.h"
#include "estimation/height_statistics.h"
#include "estimation/results_file.h"
#include "estimation/stand_attributes.h"
#include "pulses/normalize_pulse.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "support/random_tile.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"
#include "terrain/plot_location_file.h"

namespace kuvo3 {
namespace {

EstimationOptions Options(std::size_t jobs, std::size_t tile_cache_bytes) {
    EstimationOptions options;
    options.jobs = jobs;
    options.tile_cache_bytes = tile_cache_bytes;
    return options;
}

using testing::ReadFile;
using testing::RecordingUi;
using testing::TempDir;

// Step 3 plot by plot, as described, without any reuse between plots.
StepOutcome ReferenceRun(const TerrainModel& model, const std::filesystem::path& root, UserInterface& ui) {
    // Opened before the results file is started, so a plot location file that cannot be opened
    // fails the step with the earlier results still in place.
    auto reader = PlotLocationReader::Open(MapSystemPath(kPlotLocationFile, root, root));
    if (!reader) return ui.ShowMessage(reader.error()), StepOutcome::Failed;
    // Lives for the whole run: a repeated plot number finds the record that holds its earlier
    // pulses and adds to it. The key is the rounded number, so plots 5 and 4.6 share record 5.
    std::map<double, PlotRecord> plots;
    const PercentileLevels levels = FillPercentileLevels();
    const auto results = MapSystemPath(kResultsFile, root, root);
    if (auto failure = StartResultsFile(results)) return ui.ShowMessage(failure->message), StepOutcome::Failed;
    // Opens and closes the file for each line, so the finished lines are there when a later record
    // ends the step. Binary mode keeps the line ends as the formatter made them.
    const auto append = [&](const std::string& line) {
        std::ofstream out(results, std::ios::binary | std::ios::app);
        out << line;
    };
    while (!reader->AtEnd()) {
        auto location = reader->Next();
        if (!location) return ui.ShowMessage(location.error()), StepOutcome::Failed;
        const std::string plot_text = PlainDecimal(location->plot_number);
        const std::string plot_in_message = MessageNumber(location->plot_number);
        const auto name = TileName(location->x, location->y);
        // A centre outside the grid costs the plot its estimates but not its line. The branch
        // leaves before the status texts, the yield and the record lookup, so it adds one message
        // and one results line and creates no record.
        if (!name) {
            ui.ShowMessage("Plot " + plot_in_message + ": its centre (" + MessageNumber(location->x) + ", " +
                           MessageNumber(location->y) + ") lies outside the pulse tile grid; its estimates are left empty.");
            append(FormatEmptyResultsLine(location->plot_number, location->x, location->y));
            continue;
        }
        RawPulses raw;
        auto count = LoadTile(MapSystemPath(*name, root, root), raw);
        if (!count) {
            ui.ShowMessage(count.error() + " Plot " + plot_in_message + " is left without estimates.");
            append(FormatEmptyResultsLine(location->plot_number, location->x, location->y));
            continue;
        }
        ui.SetStatus("Read " + std::to_string(*count) + " laser pulses to global memory");
        ui.SetStatus(plot_text + " Normalizing lidar heights to DTM...");
        // Comes before the record is touched and the line is written, so an interrupted plot
        // leaves no line behind. Its place among the events matters as well, since the event lists
        // are compared in order.
        if (!ui.YieldToWindow()) return StepOutcome::Interrupted;
        PlotRecord& record = plots[PlotRecordNumber(location->plot_number)];
        // Each pulse is normalised, even one far from the circle, because NormalizePulse is given
        // the ui and shows a message for a position outside the terrain. Testing the distance
        // first would drop those messages from the event list.
        for (const RawPulse& p : raw) AddPulseToPlot(record, location->x, location->y, NormalizePulse(p, model, ui));
        // Works on the whole record, so the second line of a repeated number is estimated from the
        // pulses of both centres.
        const HeightStatistics statistics = ComputeHeightStatistics(record, ui);
        const StandAttributes attributes = EstimateStandAttributes(
            CollectPlotFeatures(statistics, ComputeCumulativePercentiles(statistics.first, levels),
                                ComputeCumulativePercentiles(statistics.last, levels)));
        append(FormatResultsLine(location->plot_number, location->x, location->y, attributes));
        if (const std::string empty = EmptyEstimatesMessage(plot_in_message, attributes); !empty.empty()) {
            ui.ShowMessage(empty);
        }
        ui.SetStatus("Normalized heights sorted and percentiles computed");
        ui.SetStatus(plot_text + " Ground normalized heights computed!; DONE ESTIMATION!");
    }
    return StepOutcome::Completed;
}

constexpr double kX0 = 2514000.0;
constexpr double kY0 = 6855000.0;

// Both runs work in the same root and overwrite the same results file, so each Outcome takes the
// file's text before the next run starts.
class EstimationIdentityTest : public ::testing::Test {
protected:
    EstimationIdentityTest() {
        // The terrain covers tiles 000_000 and 001_000 but for a strip in the east.
        model_ = testing::VaryingTerrain(kX0 - 5, kY0 + 105, 95, 56);
        WriteTile("000_000.bin", testing::RandomPulses(6000, kX0, kY0, 1));
        WriteTile("001_000.bin", testing::RandomPulses(8000, kX0 + 100, kY0, 2, 3.0, false));
        // Cutting the bytes short gives a tile that exists but fails to load. Together with
        // 003_000.bin, which is not written, it covers both ways a plot inside the grid can be
        // left without pulses here.
        testing::WriteFile(Tile("002_000.bin"), testing::TileBytes(testing::RandomPulses(10, kX0, kY0, 3)).substr(0, 500));
    }
    std::filesystem::path Tile(const std::string& name) const { return root_ / "data/als2004/repros/bin" / name; }
    void WriteTile(const std::string& name, const std::vector<RawPulse>& pulses) {
        testing::WriteFile(Tile(name), testing::TileBytes(pulses));
    }

    struct Outcome {
        StepOutcome step;
        std::vector<std::string> events;
        std::string results;
    };
    // Starts with an empty event list and empty records, so one set of options cannot influence
    // the next.
    Outcome Engine(const EstimationOptions& options) {
        RecordingUi ui;
        Plots plots;
        const StepOutcome step = EstimationRun(model_, root_.path(), ui, plots, options);
        return {step, ui.events, ReadFile(root_ / "data/Regression_results.txt")};
    }
    Outcome Reference() {
        RecordingUi ui;
        const StepOutcome step = ReferenceRun(model_, root_.path(), ui);
        return {step, ui.events, ReadFile(root_ / "data/Regression_results.txt")};
    }

    TempDir root_;
    TerrainModel model_;
};

TEST_F(EstimationIdentityTest, EveryThreadCountAndCacheSizeShowsAndWritesWhatThePlainRunDoes) {
    const struct {
        const char* name;
        std::string plots;
    } files[] = {
        {"tiles far apart, a repeated number, bad and missing tiles, a malformed record",
         "5,2514050.5,6855050.25\r\n"     // tile 000_000
         "6,2514250,6855050\r\n"          // tile 002_000: cut short
         "7,2514150,6855030\r\n"          // tile 001_000
         "5,2514120,6855080\r\n"          // plot 5 again, in another tile
         "11,2513990,6855050\r\n"         // outside the tile grid
         "8,2514350,6855050\r\n"          // tile 003_000: missing
         "100000,2514001,6855099\r\n"     // tile 000_000 again, in a corner
         "4.6,2514050,6855050\r\n"        // record 5 a third time
         "9,2514195,6855050\r\n"          // tile 001_000, its circle over the terrain's edge
         "12,2514099.99,6855000\r\n"      // tile 000_000, on its east edge
         "x,1,2\r\n"                      // malformed: ends the step
         "13,2514050,6855050\r\n"},
        {"one plot", "1,2514050,6855050\r\n"},
        {"empty file", ""},
    };
    for (const auto& f : files) {
        testing::WriteFile(root_ / "data/kuvo3_alat.txt", f.plots);
        // One reference serves the five option sets, as it depends on the plot file and the tiles
        // and not on threads or cache.
        const Outcome reference = Reference();
        // From one job without a tile cache to four jobs with 1 GiB; the empty braces stand for
        // the defaults, and 1 << 20 is a cache of 1 MiB.
        const EstimationOptions options[] = {Options(1, 0), {}, Options(3, 1 << 20), Options(2, 0),
                                             Options(4, std::size_t{1} << 30)};
        for (const EstimationOptions& o : options) {
            const Outcome engine = Engine(o);
            const std::string where = std::string(f.name) + ", jobs " + std::to_string(o.jobs) + ", cache " +
                                      std::to_string(o.tile_cache_bytes);
            EXPECT_EQ(engine.step, reference.step) << where;
            EXPECT_EQ(engine.events, reference.events) << where;
            EXPECT_EQ(engine.results, reference.results) << where;
        }
    }
}

TEST_F(EstimationIdentityTest, TheFirstFileExercisesEveryKindOfText) {
    // Guards the comparison above against inputs that show too little to compare.
    testing::WriteFile(root_ / "data/kuvo3_alat.txt",
                       "5,2514050,6855050\r\n6,2514250,6855050\r\n9,2514195,6855050\r\n5,2514120,6855080\r\nx,1,2\r\n");
    const Outcome reference = Reference();
    const auto count = [&](const std::string& event) {
        return std::count(reference.events.begin(), reference.events.end(), event);
    };
    EXPECT_EQ(reference.step, StepOutcome::Failed);
    EXPECT_GT(count("message:!"), 0);
    EXPECT_GT(count(std::string("message:") + kOutsideZmodelMessage), 0);
    // Plots 5, 9 and 5 again load their tiles and yield. Plot 6 stops at its cut tile before the
    // yield, and the malformed record ends the run: 3 yields.
    EXPECT_EQ(count("yield"), 3);
    // The header, the lines of the three loaded plots and the empty line of plot 6: 1 + 3 + 1 = 5.
    EXPECT_EQ(std::count(reference.results.begin(), reference.results.end(), '\n'), 5);
}

TEST_F(EstimationIdentityTest, ARecordLetsGoOfItsHeightsAfterItsNumbersLastLine) {
    // Record 5 has to keep its entries while plot 7 is estimated, because the last line of number
    // 5 comes third and needs the pulses of the first.
    testing::WriteFile(root_ / "data/kuvo3_alat.txt",
                       "5,2514050,6855050\r\n7,2514150,6855030\r\n5,2514120,6855080\r\n");
    for (const EstimationOptions& o : {Options(1, 0), EstimationOptions{}}) {
        RecordingUi ui;
        Plots plots;
        ASSERT_EQ(EstimationRun(model_, root_.path(), ui, plots, o), StepOutcome::Completed);
        // Checked before the lookups below, because operator[] would add a missing record and hide
        // its absence.
        ASSERT_EQ(plots.size(), 2U);
        // The counters stay after the entries are released, so they still tell that pulses were
        // gathered.
        EXPECT_GT(plots[5].pulse_count, 500);
        EXPECT_GT(plots[7].pulse_count, 200);
        EXPECT_TRUE(plots[5].entries.empty());
        EXPECT_TRUE(plots[7].entries.empty());
    }
}

}  // namespace
}  // namespace kuvo3
