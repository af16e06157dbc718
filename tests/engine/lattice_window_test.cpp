#include "engine/lattice_window.h"

#include <gtest/gtest.h>

#include <set>

#include "common/system_paths.h"
#include "pulses/circle_query.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "support/random_tile.h"
#include "support/same_heights.h"
#include "support/temp_dir.h"
#include "support/tile_grid.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

using testing::TempDir;

// Tiles of columns 0..4 and rows 0..4, each with pulses of its own spilling a few metres
// beyond it, but for 002_003 (and none east of column 4); circles on a 10 m lattice over
// them, off the tiles' edges.
class LatticeWindowTest : public ::testing::Test {
protected:
    LatticeWindowTest() {
        testing::WriteTileGrid(dir_.path(), [](TileKey key) { return 900 + 40 * static_cast<std::size_t>(key.column); });
        for (int c = 0; c < 60; ++c) lattice_.xs.push_back(kTileOriginX - 30 + 10.0 * c + 0.37);
        for (int r = 0; r < 60; ++r) lattice_.ys.push_back(kTileOriginY + 530 - 10.0 * r - 0.61);
        lattice_.step = 10;
    }

    std::filesystem::path PathOf(TileKey key) const { return testing::GridTilePath(dir_.path(), key); }

    // The lattice columns whose centres lie in tile columns [first, last].
    std::pair<std::int32_t, std::int32_t> ColumnsOf(std::int32_t first, std::int32_t last) const {
        std::int32_t from = -1, count = 0;
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(lattice_.xs.size()); ++c) {
            const auto tile = TileKeyOf(lattice_.xs[static_cast<std::size_t>(c)], kTileOriginY + 1);
            if (!tile || tile->column < first || tile->column > last) continue;
            if (from < 0) from = c;
            ++count;
        }
        return {from, count};
    }

    // The circle (row, column) as the window gives it, tile by tile, against a gather from
    // each tile normalised whole (nullptr where the tile has no file).
    void ExpectCircle(const LatticeWindow& window, std::int32_t row, std::int32_t column) const {
        std::vector<const CircleSamples*> parts;
        window.PartsOf(row, column, parts);
        const double x = lattice_.xs[static_cast<std::size_t>(column)];
        const double y = lattice_.ys[static_cast<std::size_t>(row)];
        const std::vector<TileKey> tiles = TilesReachedByCircle(x, y, kPlotRadius);
        ASSERT_EQ(parts.size(), tiles.size());
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            const TileKey key = tiles[k];
            if ((key == TileKey{2, 3}) || key.column > 4) {
                EXPECT_EQ(parts[k], nullptr);
                continue;
            }
            ASSERT_NE(parts[k], nullptr);
            PlotHeights gathered;
            CircleScratch scratch;
            std::vector<unsigned char> buffer;
            const auto tile = ReadNormalizedTile(PathOf(key), model_, buffer);
            ASSERT_TRUE(tile.ok());
            GatherCircle(*tile, x, y, gathered, scratch);
            CircleSamples expected;
            SamplesOf(gathered, expected);
            EXPECT_EQ(parts[k]->pulse_count, expected.pulse_count);
            EXPECT_TRUE(testing::SameHeights(parts[k]->first, expected.first));
            EXPECT_TRUE(testing::SameHeights(parts[k]->last, expected.last));
        }
    }

    TempDir dir_;
    CircleLattice lattice_;
    TerrainModel model_ = testing::VaryingTerrain(kTileOriginX - 10, kTileOriginY + 510, 265, 265);
};

std::vector<TileKey> KeysOf(const std::vector<TileRead>& reads) {
    std::vector<TileKey> keys;
    for (const TileRead& read : reads) keys.push_back(read.key);
    return keys;
}

TEST_F(LatticeWindowTest, ReadsThreeRowsOfItsColumnsAndBorderOnceAndFilesEachCircleAsAGatherDoes) {
    for (const std::size_t threads : {0U, 2U}) {
        WorkerPool pool(threads);
        LatticeWindow window(model_, dir_.path(), pool, lattice_);
        const auto [first, count] = ColumnsOf(2, 2);
        window.StartColumns(2, 2, first, count);
        auto reads = window.MoveTo(3);
        EXPECT_EQ(KeysOf(reads), (std::vector<TileKey>{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3},
                                                       {1, 4}, {2, 4}, {3, 4}}));
        for (const TileRead& read : reads) {
            EXPECT_EQ(read.path, PathOf(read.key));
            EXPECT_FALSE(read.read_before);
            EXPECT_EQ(read.failure.has_value(), read.key == (TileKey{2, 3}));
        }
        // Rows 13..22 hold the centres of tile row 3 (the lattice's rows fall 10 m apart from
        // 529.39 m north of the grid's origin); every circle of the columns, those reaching
        // the missing tile too, is what gathers from each tile give.
        for (std::int32_t row = 12; row <= 23; ++row) {
            for (std::int32_t column = first; column < first + count; ++column) ExpectCircle(window, row, column);
        }

        // Let go, the circles hold nothing (the centres of these lie in the missing tile;
        // their neighbours filed pulses); one row south only its tiles are read.
        window.Release(13, 23);
        std::size_t parts_held = 0;
        for (std::int32_t row = 13; row < 23; ++row) {
            std::vector<const CircleSamples*> parts;
            window.PartsOf(row, first, parts);
            for (const CircleSamples* part : parts) {
                if (part == nullptr) continue;
                ++parts_held;
                EXPECT_EQ(part->pulse_count, 0);
                EXPECT_TRUE(part->first.empty() && part->last.empty());
            }
        }
        EXPECT_GT(parts_held, 0U);
        reads = window.MoveTo(2);
        EXPECT_EQ(KeysOf(reads), (std::vector<TileKey>{{1, 1}, {2, 1}, {3, 1}}));
        for (std::int32_t row = 23; row <= 32; ++row) ExpectCircle(window, row, first + 4);

        // Other columns: the tiles along the edge shared with the first columns are read
        // again and say so; those east of column 4 have no file.
        const auto [east, east_count] = ColumnsOf(4, 4);
        window.StartColumns(4, 4, east, east_count);
        reads = window.MoveTo(1);
        EXPECT_EQ(KeysOf(reads),
                  (std::vector<TileKey>{{3, 0}, {4, 0}, {5, 0}, {3, 1}, {4, 1}, {5, 1}, {3, 2}, {4, 2}, {5, 2}}));
        std::set<TileKey> again;
        for (const TileRead& read : reads) {
            if (read.read_before) again.insert(read.key);
            EXPECT_EQ(read.failure.has_value(), read.key.column == 5);
        }
        EXPECT_EQ(again, (std::set<TileKey>{{3, 1}, {3, 2}}));
        for (std::int32_t row = 33; row <= 42; ++row) ExpectCircle(window, row, east + east_count - 1);
    }
}

}  // namespace
}  // namespace kuvo3
