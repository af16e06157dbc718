// Step 3 on the two worked plots: every results line checked against the estimates
// derived by hand in support/worked_plots.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/estimation_run.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"
#include "support/worked_plots.h"

namespace kuvo3 {
namespace {

using testing::ReadFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteFile;
using namespace testing::worked_plots;

class EstimationRunResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(root_ / "data/als2004/repros/bin" / kPlot1TileName, testing::TileBytes(Plot1Tile()));
        WriteFile(root_ / "data/als2004/repros/bin" / kPlot2TileName, testing::TileBytes(Plot2Tile()));
    }
    void WritePlots(const std::string& text) { WriteFile(root_ / "data/kuvo3_alat.txt", text); }
    std::string Results() const { return ReadFile(root_ / "data/Regression_results.txt"); }
    StepOutcome Run() { return EstimationRun(model_, root_.path(), ui_, plots_); }

    TempDir root_;
    TerrainModel model_ = FlatTerrain();
    RecordingUi ui_;
    Plots plots_;
};

constexpr const char* kHeader = "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n";

TEST_F(EstimationRunResultsTest, EachPlotsLineHoldsItsHandDerivedEstimates) {
    // Plot 3 comes back to the first tile after plot 2 has read the second one.
    WritePlots("1,2514050.0,6855050.0\r\n2,2514150.0,6855050.0\r\n3,2514050,6855050\r\n");
    ASSERT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(Results(), std::string(kHeader) + "001,2514050.00,6855050.00," + kPlot1Fields +
                             "002,2514150.00,6855050.00," + kPlot2Fields + "003,2514050.00,6855050.00," + kPlot1Fields);
    EXPECT_TRUE(ui_.Messages().empty()) << ui_.Messages().front();

    const struct {
        double number;
        std::int32_t pulses, first, last;
    } counts[] = {{1, 20, 20, 20}, {2, 18, 17, 17}, {3, 20, 20, 20}};
    for (const auto& want : counts) {
        SCOPED_TRACE(want.number);
        ASSERT_EQ(plots_.count(want.number), 1U);
        EXPECT_EQ(plots_.at(want.number).pulse_count, want.pulses);
        EXPECT_EQ(plots_.at(want.number).first_count, want.first);
        EXPECT_EQ(plots_.at(want.number).last_count, want.last);
    }
}

TEST_F(EstimationRunResultsTest, APlotInAnotherTileGetsThatTilesEstimatesInEitherOrder) {
    // Plot 2 read first, then plot 1 in the other tile, each under the other's number.
    WritePlots("1,2514150.0,6855050.0\r\n2,2514050.0,6855050.0\r\n");
    ASSERT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(Results(), std::string(kHeader) + "001,2514150.00,6855050.00," + kPlot2Fields +
                             "002,2514050.00,6855050.00," + kPlot1Fields);
}

TEST_F(EstimationRunResultsTest, ARepeatedPlotNumberEstimatesFromBothCentresPulses) {
    // The second line of plot 5 gathers plot 2's pulses into the record that already holds
    // plot 1's: 38 entries, and both samples are the union of the two plots' samples (37
    // heights each).
    // First-echo: 30 above 2 m, sum 426.5, hf_mean 14.21667, f_cover 30/37; levels reached
    //   at the heights hf05 7, hf20 12, hf50 17 (pf50 20/30), hf60 18, hf80 21.
    // Last-echo: 23 above 2 m, sum 187.5, sum of squares 1842.75, hl_mean 8.152174,
    //   l_cover 23/37, hl_cv 0.4635860; level 0.7 (131.25) is reached at the running sum
    //   132 of height 12, rank 19 of 23: hl70 12, pl70 19/23.
    // Estimates: Vol 180.8584, G 28.86226, N 1842.493, HGM 21.76505, DGM 16.95548.
    WritePlots("5,2514050.0,6855050.0\r\n5,2514150.0,6855050.0\r\n");
    ASSERT_EQ(Run(), StepOutcome::Completed);
    EXPECT_EQ(Results(), std::string(kHeader) + "005,2514050.00,6855050.00," + kPlot1Fields +
                             "005,2514150.00,6855050.00,180.9,28.9,1842,21.8,17.0,\r\n");
    EXPECT_EQ(plots_.at(5.0).pulse_count, 38);
    EXPECT_EQ(plots_.at(5.0).first_count, 37);
    EXPECT_EQ(plots_.at(5.0).last_count, 37);
}

TEST_F(EstimationRunResultsTest, TheFeaturesFileHoldsEachLinesHandDerivedFeatures) {
    // The repeated plot above: its second line holds the pooled features, exactly; a plot
    // outside the tile grid has a line with its sizes and features empty.
    WritePlots("5,2514050.0,6855050.0\r\n5,2514150.0,6855050.0\r\n6,-5000,6855050\r\n");
    EstimationOptions options;
    options.features_file = root_.path() / "features.csv";
    ASSERT_EQ(EstimationRun(model_, root_.path(), ui_, plots_, options), StepOutcome::Completed);
    const std::string text = ReadFile(*options.features_file);
    const std::size_t second = text.find("\n5,2514150,6855050,37,37,");
    ASSERT_NE(second, std::string::npos) << text;
    const std::string line = text.substr(second + 1, text.find('\n', second + 1) - second - 1);
    // hf_mean, hl_mean, hl_cv, f_cover, l_cover, hf05, hf20, hf50, hf60, hf80, pf50, hl70, pl70
    std::vector<std::string> cells;
    for (std::size_t start = 0, comma = 0; comma != std::string::npos; start = comma + 1) {
        comma = line.find(',', start);
        cells.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    }
    ASSERT_EQ(cells.size(), 18U) << line;
    EXPECT_EQ(std::stod(cells[5]), 426.5 / 30);
    EXPECT_EQ(std::stod(cells[6]), 187.5 / 23);
    EXPECT_NEAR(std::stod(cells[7]), 0.4635860, 5e-8);
    EXPECT_EQ(std::stod(cells[8]), 30.0 / 37);
    EXPECT_EQ(std::stod(cells[9]), 23.0 / 37);
    EXPECT_EQ(cells[10] + " " + cells[11] + " " + cells[12] + " " + cells[13] + " " + cells[14], "7 12 17 18 21");
    EXPECT_EQ(std::stod(cells[15]), 20.0 / 30);
    EXPECT_EQ(cells[16], "12");
    EXPECT_EQ(std::stod(cells[17]), 19.0 / 23);
    EXPECT_NE(text.find("\n6,-5000,6855050,,,,,,,,,,,,,,,\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace kuvo3
