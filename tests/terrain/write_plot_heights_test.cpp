/*
 * Checks WritePlotHeights, which reads records of plot number, x and y from one text file under
 * the root, looks up the height at each centre in a terrain model, and writes a line per record to
 * a second file. The model is built in memory, so no raster is involved. The tests fix the
 * rounding and layout of the output, and how far the output file is touched when something goes
 * wrong.
 */
#include "terrain/write_plot_heights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "terrain/terrain_fixtures.h"

namespace kuvo3 {
namespace {

using testing::MakeModel;
using testing::ReadFile;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteFile;

// A model from x = -10.5 to 19.5 and y = 40 to 50 in cells of 1. The centre (12.25, 56.75)
// falls in cell (22, 7), which holds 9.125; (-3.5, 56.75) falls in cell (6, 7) (6.5 rounds to 6).
TerrainModel PlotModel() {
    // The column for x = 12.25 is 12.25 + 10 = 22.25, rounded to 22, and the row for y = 56.75 is
    // 56.75 - 50 = 6.75, rounded to 7.
    return MakeModel(-10, 50, 1, 30, 10, [](std::int32_t c, std::int32_t r) {
        if (c == 22 && r == 7) return 9.125F;
        if (c == 6 && r == 7) return 1.5F;
        // The neighbour of cell (6, 7) holds a value that stands out: if the tie at 6.5 were
        // rounded up to 7, the output would show -99.00 instead of 1.50.
        if (c == 7 && r == 7) return -99.0F;
        return 0.25F;
    });
}

class WritePlotHeightsTest : public ::testing::Test {
protected:
    std::filesystem::path Locations() const { return root / "data" / "kuvo3_alat.txt"; }
    std::filesystem::path Heights() const { return root / "data" / "kuvo3_alat_heights.txt"; }

    // Writes the location file first, then runs the step on the fixture's `model` and `ui`. A test
    // that wants another model must set it before this call, and one that needs the location file
    // missing has to call WritePlotHeights itself.
    StepOutcome Run(const std::string& locations) {
        WriteFile(Locations(), locations);
        return WritePlotHeights(model, root.path(), ui);
    }

    TempDir root;
    TerrainModel model = PlotModel();
    RecordingUi ui;
};

// 12.25, 56.75 and 9.125 are exact in binary, so they are true ties. Rounding halves to even would
// give 12.2 and 9.12 instead of 12.3 and 9.13.
TEST_F(WritePlotHeightsTest, WritesOneLinePerRecordRoundingHalvesAway) {
    EXPECT_EQ(Run("7,12.25,56.75\r\n"), StepOutcome::Completed);
    EXPECT_EQ(ReadFile(Heights()), "7,12.3,56.8,9.13\r\n");
    EXPECT_TRUE(ui.events.empty()) << "no status, pointer, yield or message";
}

TEST_F(WritePlotHeightsTest, WritesNegativeValuesWithASign) {
    EXPECT_EQ(Run("-4,-3.5,56.75\n"), StepOutcome::Completed);
    EXPECT_EQ(ReadFile(Heights()), "-4,-3.5,56.8,1.50\r\n");
    EXPECT_TRUE(ui.events.empty());
}

// x = 500 gives column 510 in a grid of 30. The record still gets its line, with height 0.00, the
// user sees a message, and the record after it is processed as usual.
TEST_F(WritePlotHeightsTest, WritesZeroForACentreOutsideTheGrid) {
    EXPECT_EQ(Run("1,12.25,56.75\n2,500,56.75\n3,12.25,56.75\n"), StepOutcome::Completed);
    EXPECT_EQ(ReadFile(Heights()), "1,12.3,56.8,9.13\r\n2,500.0,56.8,0.00\r\n3,12.3,56.8,9.13\r\n");
    EXPECT_EQ(ui.events, std::vector<std::string>{"message:Point falls outside Zmodel!"});
}

// Items are taken three at a time whatever separates them, so a line end has no more meaning than
// a comma. Blank lines and blanks around items must not shift the grouping.
TEST_F(WritePlotHeightsTest, ReadsRecordsInAnyLayout) {
    const std::string expected = "7,12.3,56.8,9.13\r\n8,-3.5,56.8,1.50\r\n";
    const char* layouts[] = {
        "7,12.25,56.75\r\n8,-3.5,56.75\r\n",
        "7,12.25,56.75\n8,-3.5,56.75",
        "7,12.25,56.75,8,-3.5,56.75\r\n",  // one comma-separated stream
        "7\n12.25\n56.75\n8\n-3.5\n56.75\n",
        "\r\n7,12.25,56.75\r\n\r\n\r\n8,-3.5,56.75\r\n\r\n\r\n",  // blank lines make no records
        " 7 , 12.25 , 56.75 \n 8,-3.5,56.75  \n   \n",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        RecordingUi events;
        WriteFile(Locations(), layout);
        EXPECT_EQ(WritePlotHeights(model, root.path(), events), StepOutcome::Completed);
        EXPECT_EQ(ReadFile(Heights()), expected);
        EXPECT_TRUE(events.events.empty());
    }
}

// Plot numbers follow a different rule from coordinates and heights: 2.5 goes down to 2 and 3.5 up
// to 4, both to the even neighbour.
TEST_F(WritePlotHeightsTest, RoundsAPlotNumberWithDecimalsHalfToEven) {
    EXPECT_EQ(Run("2.5,12.25,56.75\n3.5,12.25,56.75\n"), StepOutcome::Completed);
    EXPECT_EQ(ReadFile(Heights()), "2,12.3,56.8,9.13\r\n4,12.3,56.8,9.13\r\n");
}

TEST_F(WritePlotHeightsTest, AnEmptyLocationFileEmptiesTheHeightsFile) {
    WriteFile(Heights(), "old contents\r\n");
    EXPECT_EQ(Run(""), StepOutcome::Completed);
    EXPECT_TRUE(std::filesystem::exists(Heights()));
    EXPECT_EQ(ReadFile(Heights()), "");
    // A file of blank lines holds no records either, so it must give the same empty output as a
    // file of no bytes.
    EXPECT_EQ(Run("\r\n\r\n"), StepOutcome::Completed);
    EXPECT_EQ(ReadFile(Heights()), "");
    EXPECT_TRUE(ui.events.empty());
}

// The step replaces the output and does not append to it, so two equal runs leave one line.
TEST_F(WritePlotHeightsTest, ASecondRunRewritesTheFile) {
    EXPECT_EQ(Run("7,12.25,56.75\n"), StepOutcome::Completed);
    EXPECT_EQ(Run("7,12.25,56.75\n"), StepOutcome::Completed);
    EXPECT_EQ(ReadFile(Heights()), "7,12.3,56.8,9.13\r\n");
}

// The model has to be checked before the heights file is opened for writing, since opening it
// would already empty the old contents.
TEST_F(WritePlotHeightsTest, WithoutAModelTouchesNoFile) {
    model = TerrainModel{};
    WriteFile(Heights(), "old contents\r\n");
    EXPECT_EQ(Run("7,12.25,56.75\n"), StepOutcome::Failed);
    EXPECT_EQ(ReadFile(Heights()), "old contents\r\n");
    EXPECT_EQ(ui.events, std::vector<std::string>{std::string("message:") + kNoTerrainModelMessage});

    // The second half starts without a heights file and shows that the failed step does not create
    // one either.
    std::filesystem::remove(Heights());
    RecordingUi events;
    EXPECT_EQ(WritePlotHeights(model, root.path(), events), StepOutcome::Failed);
    EXPECT_FALSE(std::filesystem::exists(Heights()));
}

// The locations must be opened before the output, so that a missing input does not cost the user
// the earlier results.
TEST_F(WritePlotHeightsTest, AMissingLocationFileLeavesTheHeightsFileAlone) {
    WriteFile(Heights(), "old contents\r\n");
    EXPECT_EQ(WritePlotHeights(model, root.path(), ui), StepOutcome::Failed);
    EXPECT_EQ(ReadFile(Heights()), "old contents\r\n");
    ASSERT_EQ(ui.events.size(), 1U);
    ASSERT_EQ(ui.Messages().size(), 1U);
    EXPECT_NE(ui.Messages()[0].find("kuvo3_alat.txt"), std::string::npos) << ui.Messages()[0];
    EXPECT_FALSE(std::filesystem::exists(Locations()));
}

// Records are written as they are read: lines before the bad record stay, and nothing after it is
// written, so the valid record 9 in the first case never appears. A record that lacks items counts
// as bad too.
TEST_F(WritePlotHeightsTest, ABadRecordEndsTheStepKeepingEarlierLines) {
    struct Case {
        const char* locations;
        const char* written;
        const char* problem;
    };
    // 3000000000 is above the 32-bit maximum of 2147483647, and -2147483649 is one below the
    // minimum. Record numbers in the message count from 1.
    const Case cases[] = {
        {"7,12.25,56.75\r\n8,abc,56.75\r\n9,12.25,56.75\r\n", "7,12.3,56.8,9.13\r\n", "record 2"},
        {"7,12.25,56.75\r\n8,12.25\r\n", "7,12.3,56.8,9.13\r\n", "record 2"},
        {"7,12.25,56.75,8\r\n", "7,12.3,56.8,9.13\r\n", "record 2"},
        {"x,12.25,56.75\r\n", "", "record 1"},
        {"7,12.25,56.75\n3000000000,12.25,56.75\n", "7,12.3,56.8,9.13\r\n", "record 2"},
        {"-2147483649,12.25,56.75\n", "", "record 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locations);
        RecordingUi events;
        WriteFile(Locations(), c.locations);
        EXPECT_EQ(WritePlotHeights(model, root.path(), events), StepOutcome::Failed);
        // The heights file still holds the output of the case before, so an expected empty string
        // shows that the file is emptied even when the first record is bad.
        EXPECT_EQ(ReadFile(Heights()), c.written);
        ASSERT_EQ(events.events.size(), 1U);
        ASSERT_EQ(events.Messages().size(), 1U);
        const std::string message = events.Messages()[0];
        EXPECT_NE(message.find("kuvo3_alat.txt"), std::string::npos) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    }
}

// These are the two ends of the signed 32-bit range, the last values accepted before the refusals
// tested above.
TEST_F(WritePlotHeightsTest, AcceptsTheLargestThirtyTwoBitPlotNumbers) {
    EXPECT_EQ(Run("2147483647,12.25,56.75\n-2147483648,12.25,56.75\n"), StepOutcome::Completed);
    EXPECT_EQ(ReadFile(Heights()), "2147483647,12.3,56.8,9.13\r\n-2147483648,12.3,56.8,9.13\r\n");
}

TEST_F(WritePlotHeightsTest, AHeightsFileThatCannotBeCreatedIsNamed) {
    std::filesystem::create_directories(Heights());  // a folder stands where the file should be
    EXPECT_EQ(Run("7,12.25,56.75\n"), StepOutcome::Failed);
    ASSERT_EQ(ui.Messages().size(), 1U);
    // Both files are in use at this point, so the message must name the output file and not the
    // location file, which was read without trouble.
    EXPECT_NE(ui.Messages()[0].find("kuvo3_alat_heights.txt"), std::string::npos) << ui.Messages()[0];
}

}  // namespace
}  // namespace kuvo3
