/*
 * Runs Step 3 through EstimationRun on small inputs written into a temporary directory, then
 * checks the results file, the recorded events and the plot records. A test first writes the plot
 * file and the tiles it needs, then starts the run and reads back what it left. Stand and
 * FlatTerrain supply a regular lattice of pulses over level ground, so pulse counts can be worked
 * out by hand. Each test gets a fresh fixture, but within one test successive runs share the same
 * ui and records.
 */
#include "app/estimation_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/output_lock.h"
#include "estimation/results_file.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

using testing::ReadFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteFile;

constexpr double kGround = 100.0;

// A flat terrain at 100 m over the tiles 000_000 and 001_000, with a margin.
TerrainModel FlatTerrain() {
    TerrainModel model;
    model.header = {30, 14, 2514000, 6855000, 10, -9999, "flat.bin"};
    model.grid.ncols = 30;
    model.grid.nrows = 14;
    // 30 * 14 = 420 equal cells. Header and grid carry the column and row counts separately, so a
    // change of size has to be made in both and here.
    model.grid.cells.assign(30 * 14, static_cast<float>(kGround + 0.18));
    return model;
}

// A stand of pulses over the whole tile, one per square metre, with canopy heights
// between 0 and 24 m; under the taller crowns the last echo comes from a lower branch,
// elsewhere from the ground.
std::vector<RawPulse> Stand(double tile_x0, double tile_y0) {
    std::vector<RawPulse> pulses;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j) {
            // The half metre puts each pulse in the middle of its square, so none lies on a tile
            // edge; a tile holds 100 * 100 = 10000 pulses.
            const double x = tile_x0 + i + 0.5;
            const double y = tile_y0 + j + 0.5;
            // Whole metres from 0 to 24: i = 1, j = 1 gives 20, and i = 0, j = 2 gives 26 % 25 =
            // 1. As 7 and 25 share no factor, 25 neighbouring values of i take each height once,
            // and the tile has 400 pulses of each.
            const double h = ((i * 7 + j * 13) % 25) * 1.0;
            RawPulse p;
            p.first_x = x;
            p.first_y = y;
            p.first_z = static_cast<float>(kGround + h);
            p.first_range = static_cast<float>(1000.0 - h);
            p.last_x = x;
            p.last_y = y;
            // A height of 11 puts the last echo at 5 and its range at 995, against 989 for the
            // first; a height of 10 still gives 0.1.
            const double last_h = h > 10 ? h - 6 : 0.1;
            p.last_z = static_cast<float>(kGround + last_h);
            p.last_range = static_cast<float>(1000.0 - last_h);
            pulses.push_back(p);
        }
    }
    return pulses;
}

class EstimationRunTest : public ::testing::Test {
protected:
    void WritePlots(const std::string& text) { WriteFile(root_ / "data/kuvo3_alat.txt", text); }
    void WriteTile(const std::string& name, const std::vector<RawPulse>& pulses) {
        WriteFile(root_ / "data/als2004/repros/bin" / name, testing::TileBytes(pulses));
    }
    std::string Results() const { return ReadFile(root_ / "data/Regression_results.txt"); }
    std::vector<std::string> ResultLines() const {
        std::vector<std::string> lines;
        const std::string text = Results();
        std::size_t start = 0;
        // Moves start past each CR LF found. What is left after the last one is an unfinished
        // line, which the check below reports instead of dropping it.
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
        return lines;
    }
    StepOutcome Run() { return EstimationRun(model_, root_.path(), ui_, plots_); }

    TempDir root_;
    TerrainModel model_ = FlatTerrain();
    RecordingUi ui_;
    Plots plots_;
};

TEST_F(EstimationRunTest, EmptyPlotFileWritesTheHeaderAloneAndNoStatus) {
    WritePlots("");
    EXPECT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(Results(), "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n");
    EXPECT_TRUE(ui_.events.empty());
}

TEST_F(EstimationRunTest, ARunWhileAnImportWritesTheTilesIsRefusedAndLeavesTheResultsAlone) {
    WritePlots("1,2514050,6855050\r\n");
    WriteFile(root_ / "data/Regression_results.txt", "earlier\r\n");
    {
        // The lock is held until import goes out of scope at the closing brace, so the second run
        // below is free to read the tiles.
        auto import = OutputLock::TakeTiles(root_.path(), OutputLock::TileUse::Import);
        ASSERT_TRUE(import.ok()) << import.error();
        EXPECT_EQ(Run(), StepOutcome::Failed);
        ASSERT_EQ(ui_.Messages().size(), 1U);
        // rfind with position 0 tests for a prefix. The lock was taken in this process, so the
        // message names the test's own process id; the text after the number is left open.
        EXPECT_EQ(ui_.Messages()[0].rfind("Cannot read the pulse tiles of " + root_.path().string() +
                                              ": an import is writing them (process " + std::to_string(getpid()),
                                          0),
                  0U)
            << ui_.Messages()[0];
        EXPECT_EQ(Results(), "earlier\r\n");
    }
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    EXPECT_EQ(Run(), StepOutcome::Completed) << "once the import has ended";
}

TEST_F(EstimationRunTest, PlotsReachingIntoAnotherTileAreCountedWhenOnlyTheCentresTileIsRead) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    WriteTile("001_000.bin", Stand(2514100, 6855000));
    // Inside its tile; 5 m from the tile beside it; 3 m from the grid's west edge, where
    // there is no tile; on the far side of the edge, in 001_000 near 000_000.
    WritePlots("1,2514050,6855050\r\n2,2514095,6855050\r\n3,2514003,6855050\r\n4,2514102,6855050\r\n");
    EstimationNotes notes;
    EXPECT_EQ(EstimationRun(model_, root_.path(), ui_, plots_, {}, &notes), StepOutcome::Completed);
    // With a radius of 11.28 m, plot 2 reaches x = 106.28 and plot 4 back to 90.72, measured from
    // 2514000, both over the edge at 100. Plot 3 reaches -8.28, where there is no tile to miss,
    // and plot 1 stays inside.
    EXPECT_EQ(notes.plots_over_tile_edge, 2U);
    EXPECT_EQ(CentreTileOnlyNote(notes, "--whole-plots"),
              "2 plots reach over the edge of their centre's tile into another tile, and only the centre's tile was "
              "read; --whole-plots gathers whole plots");
    EXPECT_EQ(CentreTileOnlyNote(EstimationNotes{}, "--whole-plots"), std::nullopt);

    EstimationOptions whole;
    whole.whole_plots = true;
    EXPECT_EQ(EstimationRun(model_, root_.path(), ui_, plots_, whole, &notes), StepOutcome::Completed);
    // The same notes object held 2 after the first run, so a run has to set the count anew rather
    // than add to it.
    EXPECT_EQ(notes.plots_over_tile_edge, 0U);
}

TEST_F(EstimationRunTest, ARootMadeByTheImportGathersWholePlotsByDefault) {
    EXPECT_FALSE(WholePlotsByDefault(root_.path()));
    WriteFile(root_ / "import.txt", "shift 0,0\r\n");
    EXPECT_TRUE(WholePlotsByDefault(root_.path()));
}

TEST_F(EstimationRunTest, OnePlotSetsItsStatusTextsInOrderAndWritesOneLine) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    WritePlots("7,2514050.25,6855050.5\r\n");
    EXPECT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(ui_.events, (std::vector<std::string>{
                              "status:Read 10000 laser pulses to global memory",
                              "status:7 Normalizing lidar heights to DTM...",
                              "yield",
                              "status:Normalized heights sorted and percentiles computed",
                              "status:7 Ground normalized heights computed!; DONE ESTIMATION!",
                          }));
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kResultsHeaderLine);
    EXPECT_EQ(lines[1].rfind("007,2514050.25,6855050.50,", 0), 0u) << lines[1];
    // Number, x, y and five estimates, each followed by a comma, the last included: 3 + 5 = 8.
    EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ','), 8);
    EXPECT_EQ(lines[1].find(",,"), std::string::npos) << "every estimate is computed: " << lines[1];
    EXPECT_EQ(lines[1].back(), ',');

    // The plot's record holds the pulses within 11.28 m: the lattice points (i + .5, j + .5)
    // whose squared distance from (50.25, 50.5), a multiple of 1/16, is below 127.2384: 401.
    ASSERT_EQ(plots_.count(7.0), 1u);
    EXPECT_EQ(plots_[7.0].pulse_count, 401);
}

TEST_F(EstimationRunTest, PlotsOutsideTheGridOrWithoutTheirTileGetEmptyLinesAndTheRunGoesOn) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    WritePlots("1,2513990.0,6855050.0\r\n2,2514150.0,6855050.0\r\n3,2514050.0,6855050.0\r\n");
    EXPECT_EQ(Run(), StepOutcome::Completed);
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 4u);
    // An empty line keeps the 8 commas of a full one: three filled fields and five empty ones.
    EXPECT_EQ(lines[1], "001,2513990.00,6855050.00,,,,,,");
    EXPECT_EQ(lines[2], "002,2514150.00,6855050.00,,,,,,");
    EXPECT_EQ(lines[3].rfind("003,", 0), 0u);
    const auto messages = ui_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Plot 1"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("001_000.bin"), std::string::npos) << messages[1];
    EXPECT_NE(messages[1].find("Plot 2"), std::string::npos) << messages[1];
    // Only the plot that was read sets status texts.
    EXPECT_EQ(ui_.Statuses().front(), "Read 10000 laser pulses to global memory");
    EXPECT_EQ(ui_.Statuses().size(), 4u);
}

TEST_F(EstimationRunTest, ARepeatedPlotNumberKeepsGatheringIntoItsRecord) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    WritePlots("5,2514030.0,6855030.0\r\n5,2514070.0,6855070.0\r\n6,2514070.0,6855070.0\r\n");
    EXPECT_EQ(Run(), StepOutcome::Completed);
    // Both circles lie inside the tile and both centres sit alike on the pulse lattice, so they
    // hold equally many pulses: record 5 gathers two circles, record 6 one.
    EXPECT_EQ(plots_[5.0].pulse_count, 2 * plots_[6.0].pulse_count);
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("005,2514030.00,6855030.00,", 0), 0u);
    EXPECT_EQ(lines[2].rfind("005,2514070.00,6855070.00,", 0), 0u);
}

TEST_F(EstimationRunTest, PlotNumberIsShownAsReadAndSelectsTheNearestEvenRecord) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    WritePlots("2.5,2514050.0,6855050.0\r\n");
    EXPECT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(ui_.Statuses()[1], "2.5 Normalizing lidar heights to DTM...");
    // Two roundings of 2.5 meet here: the record is 2, the nearest even number, while the results
    // line shows 003.
    EXPECT_EQ(plots_.count(2.0), 1u);
    EXPECT_EQ(ResultLines()[1].rfind("003,", 0), 0u);
}

TEST_F(EstimationRunTest, AnEmptyTileGivesAPlotWithEveryStatusAndEmptyEstimates) {
    // A tile file without pulses is read as usual, unlike a missing one, so the plot still goes
    // through the four status texts.
    WriteTile("000_000.bin", {});
    WritePlots("9,2514050.0,6855050.0\r\n");
    EXPECT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(ui_.Statuses().size(), 4u);
    EXPECT_EQ(ui_.Statuses()[0], "Read 0 laser pulses to global memory");
    EXPECT_EQ(ResultLines()[1], "009,2514050.00,6855050.00,,,,,,");
    ASSERT_FALSE(ui_.Messages().empty());
    EXPECT_NE(ui_.Messages().back().find("9"), std::string::npos);
}

TEST_F(EstimationRunTest, WithoutATerrainModelNoFileIsTouched) {
    // An empty model stands for Step 1 not having run. The refusal must come before the results
    // file is started, or the old results would be lost.
    model_ = TerrainModel{};
    WritePlots("7,2514050.0,6855050.0\r\n");
    WriteFile(root_ / "data/Regression_results.txt", "old results\r\n");
    EXPECT_EQ(Run(), StepOutcome::Failed);
    EXPECT_EQ(Results(), "old results\r\n");
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].find("Step 1"), std::string::npos);
}

TEST_F(EstimationRunTest, AMissingPlotFileIsNamedAndTheResultsStayUntouched) {
    WriteFile(root_ / "data/Regression_results.txt", "old results\r\n");
    EXPECT_EQ(Run(), StepOutcome::Failed);
    EXPECT_EQ(Results(), "old results\r\n");
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].find("kuvo3_alat.txt"), std::string::npos);
}

TEST_F(EstimationRunTest, ABadRecordEndsTheRunAndKeepsTheFinishedLines) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    // Record 1 is finished, record 2 fails on abc, and record 3 is not reached although it is well
    // formed: the header plus one line.
    WritePlots("1,2514050.0,6855050.0\r\n2,abc,6855050.0\r\n3,2514050.0,6855050.0\r\n");
    EXPECT_EQ(Run(), StepOutcome::Failed);
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("001,", 0), 0u);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].find("record 2"), std::string::npos) << ui_.Messages()[0];
}

TEST_F(EstimationRunTest, AResultsFileThatCannotBeCreatedEndsTheRun) {
    // A directory in the file's place makes creating it fail on any account, even one that ignores
    // file permissions.
    std::filesystem::create_directories(root_ / "data/Regression_results.txt");
    WritePlots("1,2514050.0,6855050.0\r\n");
    EXPECT_EQ(Run(), StepOutcome::Failed);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_NE(ui_.Messages()[0].find("Regression_results.txt"), std::string::npos);
    EXPECT_TRUE(ui_.Statuses().empty());
}

TEST_F(EstimationRunTest, ClosingTheProgramAtAYieldKeepsTheFinishedPlotsComplete) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    WritePlots("1,2514050.0,6855050.0\r\n2,2514050.0,6855050.0\r\n3,2514050.0,6855050.0\r\n");
    // Plot 1 passes the first yield and is written; the second yield ends the run before plot 2's
    // line, leaving the header and one line.
    ui_.stop_at_yield = 2;
    EXPECT_EQ(Run(), StepOutcome::Interrupted);
    EXPECT_EQ(ResultLines().size(), 2u);
}

TEST_F(EstimationRunTest, ASecondRunStartsFromScratch) {
    WriteTile("000_000.bin", Stand(2514000, 6855000));
    WriteTile("001_000.bin", Stand(2514100, 6855000));
    WritePlots("1,2514050.0,6855050.0\r\n2,2514150.0,6855050.0\r\n");
    ASSERT_EQ(Run(), StepOutcome::Completed);
    const std::string first = Results();
    const auto first_count = plots_[1.0].pulse_count;
    // plots_ still holds the first run's records when this run starts; if they were added to,
    // record 1 would end with twice the pulses.
    ASSERT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(Results(), first);
    EXPECT_EQ(plots_[1.0].pulse_count, first_count);
}

TEST_F(EstimationRunTest, ConsecutivePlotsInOneTileNormaliseEveryPulseAgain) {
    // The tile reaches past the terrain model: every lookup outside shows its message,
    // once per plot that reads the tile.
    std::vector<RawPulse> pulses = Stand(2514000, 6855000);
    // One pulse 20 m south of the tile and about 86 m from the plot centre: far outside the
    // circle, but looked up in the terrain all the same.
    RawPulse outside = pulses.front();
    outside.first_x = outside.last_x = 2514000.5;
    outside.first_y = outside.last_y = 6854980.0;  // below the model's first row
    pulses.push_back(outside);
    WriteTile("000_000.bin", pulses);
    WritePlots("1,2514050.0,6855050.0\r\n2,2514050.0,6855050.0\r\n");
    EXPECT_EQ(Run(), StepOutcome::Completed);
    // d = 0: the outside position is looked up twice per plot.
    EXPECT_EQ(std::count(ui_.events.begin(), ui_.events.end(), "message:Point falls outside Zmodel!"), 4);
}

}  // namespace
}  // namespace kuvo3
