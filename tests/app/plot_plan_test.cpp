/*
 * Checks the plan that ScanPlotLocations makes from a plot file: which tile each line needs, which
 * later line has the same record number, and where the usable lines end.
 */
#include "app/plot_plan.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

using testing::TempDir;

TEST(ScanPlotLocations, GroupsLinesByTileAndLinksEachLineToTheNextOfItsNumber) {
    TempDir root;
    testing::WriteFile(root / "plots.txt",
                       "5,2514050,6855050\r\n"    // tile 000_000
                       "6,2514150,6855050\r\n"    // tile 001_000
                       "4.6,2514060,6855060\r\n"  // record 5 again, tile 000_000
                       "7,2513990,6855050\r\n"    // outside the grid
                       "5,2514150,6855010\r\n"    // record 5 a third time, tile 001_000
                       "8,x,1\r\n"                // malformed: ends the usable part
                       "9,2514050,6855050\r\n");
    const auto plan = ScanPlotLocations(root / "plots.txt", root.path());
    ASSERT_TRUE(plan.ok()) << plan.error();
    // Record 8 is malformed, so it and plot 9 after it are left out: 5 of 7 lines remain, and the
    // scan still succeeds.
    ASSERT_EQ(plan->plots.size(), 5U);
    ASSERT_EQ(plan->tiles.size(), 2U);
    EXPECT_EQ(plan->tiles[0].filename(), "000_000.bin");
    EXPECT_EQ(plan->tiles[1].filename(), "001_000.bin");
    const struct {
        std::size_t tile;
        std::size_t next_same_number;
        double record_number;
    } expected[] = {{0, 2, 5}, {1, kNoLaterLine, 6}, {0, 4, 5}, {kNoTile, kNoLaterLine, 7}, {1, kNoLaterLine, 5}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(plan->plots[i].tile, expected[i].tile) << i;
        EXPECT_EQ(plan->plots[i].next_same_number, expected[i].next_same_number) << i;
        EXPECT_EQ(plan->plots[i].record_number, expected[i].record_number) << i;
    }
    EXPECT_EQ(plan->plots[2].plot_number, 4.6);
    ASSERT_TRUE(plan->stop_message.has_value());
    EXPECT_NE(plan->stop_message->find("\"x\""), std::string::npos) << *plan->stop_message;
}

TEST(ScanPlotLocations, AMissingFileIsAFailure) {
    TempDir root;
    EXPECT_FALSE(ScanPlotLocations(root / "none.txt", root.path()).ok());
}

}  // namespace
}  // namespace kuvo3
