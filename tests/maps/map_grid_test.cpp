/*
 * Checks the geometry under the maps: which cell sizes, extents and part numbers are accepted, how
 * an extent or a tile folder becomes a pixel grid, how that grid splits into parts, and which
 * tiles a plot circle reaches. Pixel rows count from the north while tile rows count from the
 * south, and much of the arithmetic here turns on that. Cells have to line up with the 100 m
 * tiles, so parts can be cut along tile edges and still share the pixels of the whole area.
 */
#include "maps/map_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pulses/circle_tiles.h"
#include "pulses/tile_file.h"
#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

TEST(MapCell, AcceptsOnlySizesFrom5To100ThatDivideTheTile) {
    // 12.5 is accepted because it goes into 100 eight times, while 30 and 7 leave a remainder. The
    // nextafter entry is the largest double below 5, so the lower limit is tested without any
    // tolerance.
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
    // The last entry is readable as a floating-point number but not finite, and it is refused like
    // the malformed ones.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,2,x,4", "1,,3,4", "1,2,3,inf"}) {
        EXPECT_FALSE(ParseMapExtent(bad).ok()) << bad;
    }
}

TEST(MapPart, ParsesKOfN) {
    const auto part = ParseMapPart("2/3");
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->index, 2);
    EXPECT_EQ(part->count, 3);
    // The index runs from 1 to the count, so 0/3 and 4/3 both fail, and text after the count is
    // not ignored.
    for (const char* bad : {"0/3", "4/3", "3", "1/0", "a/b", "1/3x", "-1/3"}) EXPECT_FALSE(ParseMapPart(bad).ok()) << bad;
}

TEST(MapGrid, ExtentEdgesMoveOutwardsOntoCellEdgesOfTheTileGrid) {
    // The corners come with the larger x first, so their order does not matter. In x, 2514101
    // moves down to 2514100 and 2514305 up to 2514320, which makes 220 m or 11 cells of 20 m.
    const auto grid = GridOverExtent({2514305, 6855219, 2514101, 6855401}, 20);
    ASSERT_TRUE(grid.ok());
    EXPECT_EQ(grid->west, 2514100.0);
    EXPECT_EQ(grid->north, 6855420.0);
    EXPECT_EQ(grid->columns, 11);  // 2514100 .. 2514320
    EXPECT_EQ(grid->rows, 11);     // 6855200 .. 6855420
    EXPECT_EQ(grid->CentreX(0), 2514110.0);
    EXPECT_EQ(grid->CentreY(0), 6855410.0);
    // One metre west of 2514000 is refused, though an extent starting at 2514000 is accepted
    // further down. An extent without width is refused too.
    EXPECT_FALSE(GridOverExtent({2513999, 6855000, 2514100, 6855100}, 20).ok());
    EXPECT_FALSE(GridOverExtent({2514000, 6855000, 2514000, 6855100}, 20).ok());
}

TEST(MapGrid, TileFolderGivesTheBoundingBoxOfItsTiles) {
    testing::TempDir dir;
    // Two names count, giving tile columns 3 to 5 and rows 6 to 7: 300 m by 200 m, or 12 by 8
    // cells of 25 m. Column 4 has no file but lies inside the box. The files are empty, so the
    // names alone decide.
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

TEST(MapParts, RectanglesOfWholeTilesCoverEveryPixelOnceNearlySquare) {
    // 6 x 8 tiles of 10 m cells, the extent cut mid-tile at every edge.
    const auto grid = GridOverExtent({2514050, 6855050, 2514550, 6855730}, 10);
    ASSERT_TRUE(grid.ok());
    const std::int32_t tile_columns = TileColumnOfPixelColumn(*grid, grid->columns - 1) - TileColumnOfPixelColumn(*grid, 0) + 1;
    // Pixel row 0 is the northernmost and so has the highest tile row, which is why the first row
    // stands before the last here and not in the line above.
    const std::int32_t tile_rows = TileRowOfPixelRow(*grid, 0) - TileRowOfPixelRow(*grid, grid->rows - 1) + 1;
    ASSERT_EQ(tile_columns, 6);
    ASSERT_EQ(tile_rows, 8);
    for (std::int32_t count = 1; count <= 48; ++count) {
        SCOPED_TRACE(count);
        std::vector<int> covered(static_cast<std::size_t>(grid->Pixels()), 0);
        double largest = 0;
        double smallest = 1e18;
        for (std::int32_t k = 1; k <= count; ++k) {
            const auto part = GridOfPart(*grid, {k, count});
            ASSERT_TRUE(part.ok()) << k << "/" << count << ": " << part.error();
            // On the area's cells, and starting on a tile edge where the area does not.
            const auto column = static_cast<std::int32_t>(std::lround((part->west - grid->west) / grid->cell));
            const auto row = static_cast<std::int32_t>(std::lround((grid->north - part->north) / grid->cell));
            EXPECT_TRUE(column == 0 || std::fmod(part->west - kTileOriginX, kTileSize) == 0) << k;
            EXPECT_TRUE(row == 0 || std::fmod(part->north - kTileOriginY, kTileSize) == 0) << k;
            for (std::int32_t r = row; r < row + part->rows; ++r) {
                for (std::int32_t c = column; c < column + part->columns; ++c) {
                    ++covered[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid->columns) + static_cast<std::size_t>(c)];
                }
            }
            const double area = static_cast<double>(part->Pixels());
            largest = std::max(largest, area);
            smallest = std::min(smallest, area);
        }
        // A count of 0 would be a gap between parts and 2 an overlap.
        EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }));
        // Near-square parts: rows of parts as many as the shape and the count ask for.
        const std::int32_t rows = LayoutOfParts(tile_columns, tile_rows, count).rows;
        // The area is 8 tiles high and 6 wide, so 12 parts ask for sqrt(12 * 8 / 6) = 4 rows of
        // parts; one row more or less is allowed.
        EXPECT_LE(std::abs(rows - static_cast<std::int32_t>(std::lround(std::sqrt(count * 8.0 / 6.0)))), 1) << rows;
        // With many parts the tiles cut by the extent weigh more. At 48 parts each holds one tile,
        // and the north-west one keeps 50 m by 30 m, 15 pixels against 100 in a whole tile.
        if (count <= 12) {
            EXPECT_LE(largest / smallest, 4.0) << "parts of nearly equal area";
        }
    }
    // Four parts of a square area are its quarters, numbered from the north-west.
    const auto square = GridOverExtent({2514000, 6855000, 2514400, 6855400}, 20);
    ASSERT_TRUE(square.ok());
    const auto second = GridOfPart(*square, {2, 4});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->west, 2514200);
    EXPECT_EQ(second->north, 6855400);
    EXPECT_EQ(second->columns, 10);
    EXPECT_EQ(second->rows, 10);
    // More parts than tiles: some parts would be empty.
    EXPECT_FALSE(GridOfPart(*grid, {1, 49}).ok());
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
    // At 5 m from two edges the corner is 7.1 m away, so the diagonal neighbour is reached as
    // well. Neighbours are sorted by column and then by row. A centre outside the grid gives no
    // tiles, even where its circle would reach into tile 0, 0.
    for (const auto& c : cases) EXPECT_EQ(TilesReachedByCircle(c.x, c.y, r), c.tiles) << c.x << " " << c.y;
    EXPECT_EQ(TileFileName({3, 12}), "c:\\data\\als2004\\repros\\bin\\003_012.bin");
}

}  // namespace
}  // namespace kuvo3
