#include "engine/tile_window.h"

#include <gtest/gtest.h>

#include <set>

#include "common/system_paths.h"
#include "pulses/tile_file.h"
#include "support/random_tile.h"
#include "support/temp_dir.h"
#include "support/tile_grid.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

using testing::TempDir;

// Tiles of columns 0..4 and rows 0..4, each with a pulse count of its own, but for 002_003
// (and none east of column 4).
class TileWindowTest : public ::testing::Test {
protected:
    TileWindowTest() {
        testing::WriteTileGrid(dir_.path(), PulsesOf);
    }

    std::filesystem::path PathOf(TileKey key) const { return testing::GridTilePath(dir_.path(), key); }
    static std::size_t PulsesOf(TileKey key) { return 300 + 40 * static_cast<std::size_t>(key.column) + 7 * static_cast<std::size_t>(key.row); }

    // The keys of `reads`, and that each tile held is the one of its file.
    std::vector<TileKey> Check(const TileWindow& window, const std::vector<TileRead>& reads) const {
        std::vector<TileKey> keys;
        for (const TileRead& read : reads) {
            keys.push_back(read.key);
            EXPECT_EQ(read.path, PathOf(read.key));
            const NormalizedTile* tile = window.Find(read.key);
            if (read.key == TileKey{2, 3} || read.key.column > 4) {
                EXPECT_TRUE(read.failure.has_value());
                EXPECT_EQ(tile, nullptr);
                continue;
            }
            EXPECT_FALSE(read.failure.has_value());
            EXPECT_NE(tile, nullptr);
            if (tile != nullptr) {
                EXPECT_EQ(tile->size(), PulsesOf(read.key));
            }
        }
        return keys;
    }

    TempDir dir_;
    TerrainModel model_ = testing::VaryingTerrain(kTileOriginX - 10, kTileOriginY + 510, 265, 265);
};

TEST_F(TileWindowTest, HoldsThreeRowsOfItsColumnsAndBorderReadingEachTileOnce) {
    for (const std::size_t threads : {0U, 2U}) {
        WorkerPool pool(threads);
        TileWindow window(model_, dir_.path(), pool);
        window.StartColumns(2, 2);
        auto reads = window.MoveTo(3);
        EXPECT_EQ(Check(window, reads), (std::vector<TileKey>{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3},
                                                              {1, 4}, {2, 4}, {3, 4}}));
        for (const TileRead& read : reads) EXPECT_FALSE(read.read_before);

        // One row south: only its tiles are read, the northern row is let go (its memory
        // read into), and the others are still those of their files.
        reads = window.MoveTo(2);
        EXPECT_EQ(Check(window, reads), (std::vector<TileKey>{{1, 1}, {2, 1}, {3, 1}}));
        EXPECT_EQ(window.Find({2, 4}), nullptr);
        ASSERT_NE(window.Find({3, 3}), nullptr);
        EXPECT_EQ(window.Find({3, 3})->size(), PulsesOf({3, 3}));
        EXPECT_EQ(window.Find({4, 2}), nullptr);  // outside the columns and border

        // Other columns: the tiles along the edge shared with the first columns are read
        // again and say so.
        window.StartColumns(4, 4);
        reads = window.MoveTo(1);
        EXPECT_EQ(Check(window, reads),
                  (std::vector<TileKey>{{3, 0}, {4, 0}, {5, 0}, {3, 1}, {4, 1}, {5, 1}, {3, 2}, {4, 2}, {5, 2}}));
        std::set<TileKey> again;
        for (const TileRead& read : reads) {
            if (read.read_before) again.insert(read.key);
        }
        EXPECT_EQ(again, (std::set<TileKey>{{3, 1}, {3, 2}}));
        EXPECT_EQ(window.Find({2, 2}), nullptr);
    }
}

}  // namespace
}  // namespace kuvo3
