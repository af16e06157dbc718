/*
 * Checks how often a tile source goes back to the files when the same tiles are used several times
 * under a limited cache. The fixture writes three readable tiles of different sizes and one bad
 * file; Run then plays a schedule of uses through a fresh source and hands back the loaded counts
 * and the number of reads. The counts must not depend on cache size or thread count, and the reads
 * must depend on the cache size alone.
 */
#include "app/tile_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/random_tile.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

using testing::TempDir;

constexpr double kX0 = 2514000.0;
constexpr double kY0 = 6855000.0;

class TileSourceTest : public ::testing::Test {
protected:
    TileSourceTest() {
        // Tiles 0, 1 and 2 get 2000, 2500 and 3000 pulses, so a loaded count tells which tile came
        // back, and tile 2 is the largest.
        for (int i = 0; i < 3; ++i) {
            const auto path = dir_ / ("tile" + std::to_string(i) + ".bin");
            testing::WriteFile(path, testing::TileBytes(testing::RandomPulses(2000 + 500 * static_cast<std::size_t>(i),
                                                                              kX0, kY0, static_cast<std::uint32_t>(i))));
            tiles_.push_back(path);
        }
        testing::WriteFile(dir_ / "bad.bin", "ab");
        tiles_.push_back(dir_ / "bad.bin");
    }

    // Reads every use of `uses` and returns each use's loaded count (-1 for a failure).
    std::vector<std::int32_t> Run(const std::vector<std::size_t>& uses, std::size_t threads, std::size_t cache_bytes,
                                  std::size_t& reads) {
        WorkerPool pool(threads);
        // Declared after the pool, so the source is destroyed first, while the pool it was given
        // still exists.
        TileSource source(model_, TileSchedule{tiles_, uses}, cache_bytes, pool);
        std::vector<std::int32_t> counts;
        for (std::size_t use = 0; use < uses.size(); ++use) {
            const SharedTileLoad load = source.Get(use);
            counts.push_back(load->ok() ? load->value().loaded_count : -1);
            EXPECT_LE(source.cached_bytes(), cache_bytes);
        }
        reads = source.reads();
        return counts;
    }

    std::size_t TileBytesInMemory(std::size_t tile) {
        std::vector<unsigned char> buffer;
        // The result is dereferenced without a check, so the tile has to be readable: index 3, the
        // bad file, must not be passed.
        return ReadNormalizedTile(tiles_[tile], model_, buffer)->memory_bytes();
    }

    TempDir dir_;
    std::vector<std::filesystem::path> tiles_;
    TerrainModel model_ = testing::VaryingTerrain(kX0 - 10, kY0 + 110, 65, 65);
};

TEST_F(TileSourceTest, ReadsATileAgainOnlyWhenTheCacheCouldNotKeepIt) {
    // Tiles 0 and 1 alternate; tile 3 is bad and read at each use (failures are not kept).
    const std::vector<std::size_t> uses = {0, 1, 0, 1, 0, 2, 3, 3, 2};
    const std::vector<std::int32_t> counts = {2000, 2500, 2000, 2500, 2000, 3000, -1, -1, 3000};
    const std::size_t largest = TileBytesInMemory(2);
    const struct {
        const char* name;
        std::size_t cache_bytes;
        // Nine uses without a cache are nine reads; with full room, tiles 0 to 2 cost one read
        // each and the bad file two, 5 in all.
        std::size_t reads;
    } cases[] = {
        {"no cache", 0, 9},
        {"room for every tile", std::size_t{1} << 30, 5},
        // One tile at a time: the tile whose next use lies furthest ahead goes, so tile 0
        // stays through its uses 2 and 4 while tile 1 is read again for use 3.
        {"room for one tile", largest + 1, 6},
    };
    for (const auto& c : cases) {
        for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            std::size_t reads = 0;
            EXPECT_EQ(Run(uses, threads, c.cache_bytes, reads), counts) << c.name << ", threads " << threads;
            EXPECT_EQ(reads, c.reads) << c.name << ", threads " << threads;
        }
    }
}

TEST_F(TileSourceTest, ATileTooLargeForTheCacheIsNotKept) {
    std::size_t reads = 0;
    // One byte short of the tile's size, each of the three uses reads it; at exactly its size it
    // is kept and read once.
    Run({0, 0, 0}, 0, TileBytesInMemory(0) - 1, reads);
    EXPECT_EQ(reads, 3U);
    Run({0, 0, 0}, 0, TileBytesInMemory(0), reads);
    EXPECT_EQ(reads, 1U);
}

}  // namespace
}  // namespace kuvo3
