#include "maps/map_grid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pulses/circle_tiles.h"
#include "pulses/tile_file.h"
#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

TEST(MapCell, AcceptsOnlySizesFrom5To100ThatDivideTheTile) {
    const struct {
        double cell;
        bool usable;
    } cases[] = {{5, true},      {10, true},  {12.5, true},          {20, true},  {25, true},
                 {50, true},     {100, true}, {std::nextafter(5.0, 0.0), false}, {4, false}, {30, false},
                 {7, false},     {200, false}, {0, false},           {-20, false}, {NAN, false}};
    for (const auto& c : cases) EXPECT_EQ(CheckMapCell(c.cell).ok(), c.usable) << c.cell;
}

TEST(MapExtent, ParsesFourNumbersAndRejectsTheRest) {
    const auto extent = ParseMapExtent("2514000,6855000.5, 2514300,6855200");
    ASSERT_TRUE(extent.ok());
    EXPECT_EQ(extent->x0, 2514000.0);
    EXPECT_EQ(extent->y0, 6855000.5);
    EXPECT_EQ(extent->x1, 2514300.0);
    EXPECT_EQ(extent->y1, 6855200.0);
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,2,x,4", "1,,3,4", "1,2,3,inf"}) {
        EXPECT_FALSE(ParseMapExtent(bad).ok()) << bad;
    }
}

TEST(MapPart, ParsesKOfN) {
    const auto part = ParseMapPart("2/3");
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->index, 2);
    EXPECT_EQ(part->count, 3);
    for (const char* bad : {"0/3", "4/3", "3", "1/0", "a/b", "1/3x", "-1/3"}) EXPECT_FALSE(ParseMapPart(bad).ok()) << bad;
}

TEST(MapGrid, ExtentEdgesMoveOutwardsOntoCellEdgesOfTheTileGrid) {
    const auto grid = GridOverExtent({2514305, 6855219, 2514101, 6855401}, 20);
    ASSERT_TRUE(grid.ok());
    EXPECT_EQ(grid->west, 2514100.0);
    EXPECT_EQ(grid->north, 6855420.0);
    EXPECT_EQ(grid->columns, 11);  // 2514100 .. 2514320
    EXPECT_EQ(grid->rows, 11);     // 6855200 .. 6855420
    EXPECT_EQ(grid->CentreX(0), 2514110.0);
    EXPECT_EQ(grid->CentreY(0), 6855410.0);
    EXPECT_FALSE(GridOverExtent({2513999, 6855000, 2514100, 6855100}, 20).ok());
    EXPECT_FALSE(GridOverExtent({2514000, 6855000, 2514000, 6855100}, 20).ok());
}

TEST(MapGrid, TileFolderGivesTheBoundingBoxOfItsTiles) {
    testing::TempDir dir;
    for (const char* name : {"003_007.bin", "005_006.bin", "not_a.bin", "1234_567.bin", "004_00x.bin"}) {
        testing::WriteFile(dir / name, "");
    }
    const auto grid = GridOverTileFolder(dir.path(), 25);
    ASSERT_TRUE(grid.ok());
    EXPECT_EQ(grid->west, kTileOriginX + 300);
    EXPECT_EQ(grid->north, kTileOriginY + 800);
    EXPECT_EQ(grid->columns, 12);
    EXPECT_EQ(grid->rows, 8);
    testing::TempDir empty;
    EXPECT_FALSE(GridOverTileFolder(empty.path(), 25).ok());
}

TEST(MapParts, BandsOfTileRowsCoverEveryRowOnceFromNorthToSouth) {
    // 8 tile rows of 10 m cells, the extent cut mid-tile at both ends.
    const auto grid = GridOverExtent({2514000, 6855050, 2514100, 6855730}, 10);
    ASSERT_TRUE(grid.ok());
    for (std::int32_t count = 1; count <= 8; ++count) {
        std::int32_t next_row = 0;
        std::int32_t previous_tile_row = 1000;
        for (std::int32_t k = 1; k <= count; ++k) {
            const auto band = GridOfPart(*grid, {k, count});
            ASSERT_TRUE(band.ok()) << k << "/" << count;
            EXPECT_EQ(band->north, grid->north - grid->cell * next_row);
            EXPECT_EQ(band->columns, grid->columns);
            EXPECT_EQ(band->west, grid->west);
            EXPECT_LT(TileRowOfPixelRow(*band, 0), previous_tile_row);
            previous_tile_row = TileRowOfPixelRow(*band, band->rows - 1);
            next_row += band->rows;
        }
        EXPECT_EQ(next_row, grid->rows) << count;
    }
    // More parts than tile rows: some parts would be empty.
    EXPECT_FALSE(GridOfPart(*grid, {1, 9}).ok());
}

TEST(CircleTiles, CentreTileFirstThenTheReachedNeighboursInNameOrder) {
    const double x0 = kTileOriginX + 500;  // west edge of column 5
    const double y0 = kTileOriginY + 700;  // south edge of row 7
    const double r = 11.28;
    const struct {
        double x, y;
        std::vector<TileKey> tiles;
    } cases[] = {
        {x0 + 50, y0 + 50, {{5, 7}}},
        {x0 + 5, y0 + 50, {{5, 7}, {4, 7}}},
        {x0 + 95, y0 + 95, {{5, 7}, {5, 8}, {6, 7}, {6, 8}}},
        {x0 + 5, y0 + 5, {{5, 7}, {4, 6}, {4, 7}, {5, 6}}},
        // 9 m from both edges: the corner lies 12.7 m away, beyond the radius.
        {x0 + 9, y0 + 9, {{5, 7}, {4, 7}, {5, 6}}},
        // Just beyond and just within the radius from the edge.
        {x0 + 11.29, y0 + 50, {{5, 7}}},
        {x0 + 11.27, y0 + 50, {{5, 7}, {4, 7}}},
        // Grid edge: no tiles outside 0..999.
        {kTileOriginX + 1, kTileOriginY + 1, {{0, 0}}},
        {kTileOriginX - 1, kTileOriginY + 1, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TilesReachedByCircle(c.x, c.y, r), c.tiles) << c.x << " " << c.y;
    EXPECT_EQ(TileFileName({3, 12}), "c:\\data\\als2004\\repros\\bin\\003_012.bin");
}

}  // namespace
}  // namespace kuvo3
