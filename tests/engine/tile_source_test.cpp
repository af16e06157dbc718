/*
 * Checks that a tile source delivers the same pulses per use whatever the cache size and thread
 * count, and that the cache lowers the number of file reads. Run goes through a schedule with a
 * TileSource, while Expected gathers the same circles straight from the loaded pulses. Describe
 * turns both into text, so successes and failure messages can be compared in one list.
 */
#include "engine/tile_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pulses/tile_circles.h"
#include "pulses/tile_file.h"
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
    // Writes three good tiles of 2000, 2500 and 3000 pulses, seeded by their index so that they
    // differ and repeat from run to run. Index 3 is a two-byte file that cannot be read as a tile;
    // it has no entry in pulses_.
    TileSourceTest() {
        for (int i = 0; i < 3; ++i) {
            const auto path = dir_ / ("tile" + std::to_string(i) + ".bin");
            testing::WriteFile(path, testing::TileBytes(testing::RandomPulses(2000 + 500 * static_cast<std::size_t>(i),
                                                                              kX0, kY0, static_cast<std::uint32_t>(i))));
            tiles_.push_back(path);
            pulses_.emplace_back();  // as loading gives them: elevations raised
            EXPECT_TRUE(LoadTile(path, pulses_.back()).ok());
        }
        testing::WriteFile(dir_ / "bad.bin", "ab");
        tiles_.push_back(dir_ / "bad.bin");
    }

    // Use k gathers a circle of its own.
    static CircleCentre CircleOf(std::size_t use) {
        // The centre moves by 7 in x and -6 in y per use, so two uses of one tile need different
        // circles, and handing out the wrong one changes the heights.
        return {kX0 + 15.0 + 7.0 * static_cast<double>(use), kY0 + 85.0 - 6.0 * static_cast<double>(use)};
    }

    // The pulses filed for every use of `uses` (each use's count, then its entries' heights),
    // and the failure texts; counts the reads.
    std::vector<std::string> Run(const std::vector<std::size_t>& uses, std::size_t threads, std::size_t cache_bytes,
                                 std::size_t& reads) {
        // The pool and the schedule are declared before the source, so they are destroyed after it
        // and outlive any work it still has on the pool.
        WorkerPool pool(threads);
        TileSchedule schedule{tiles_, uses, {}};
        // The circles run parallel to the uses: entry k is the centre for use k.
        for (std::size_t use = 0; use < uses.size(); ++use) schedule.circles.push_back(CircleOf(use));
        TileSource source(model_, schedule, cache_bytes, pool);
        std::vector<std::string> got;
        for (std::size_t use = 0; use < uses.size(); ++use) {
            const TileUseLoad load = source.Get(use);
            got.push_back(load.ok() ? Describe(load->tile->loaded_count, load->heights) : load.error());
            // The limit has to hold after each Get, not just at the end of the run.
            EXPECT_LE(source.cached_bytes(), cache_bytes);
        }
        reads = source.reads();
        return got;
    }

    // What gathering each use's circle from its tile on its own gives.
    std::vector<std::string> Expected(const std::vector<std::size_t>& uses) {
        std::vector<std::string> expected;
        for (std::size_t use = 0; use < uses.size(); ++use) {
            // The bad tile has no pulses to gather from, so its expected text is the error of
            // reading the file directly, which the source must pass on unchanged.
            if (uses[use] == 3) {
                std::vector<unsigned char> buffer;
                expected.push_back(ReadTileCircles(tiles_[3], model_, buffer, {}).error());
                continue;
            }
            const std::vector<CircleCentre> circle = {CircleOf(use)};
            const TileCircles gathered = GatherTileCircles(pulses_[uses[use]], model_, circle);
            expected.push_back(Describe(gathered.loaded_count, gathered.circles[0]));
        }
        return expected;
    }

    static std::string Describe(std::int32_t loaded, const PlotHeights& heights) {
        std::string text = std::to_string(loaded) + ":" + std::to_string(heights.pulse_count) + "," +
                           std::to_string(heights.first_count) + "," + std::to_string(heights.last_count);
        // The entries are written in their stored order, so a change of order counts as a
        // difference too.
        for (const FiledHeights& e : heights.entries) {
            text += " " + std::to_string(e.first_h) + "/" + std::to_string(e.last_h) + (e.first_in_sample ? "f" : "") +
                    (e.last_in_sample ? "l" : "");
        }
        return text;
    }

    TempDir dir_;
    std::vector<std::vector<RawPulse>> pulses_;
    std::vector<std::filesystem::path> tiles_;
    TerrainModel model_ = testing::VaryingTerrain(kX0 - 10, kY0 + 110, 65, 65);
};

TEST_F(TileSourceTest, ReadsATileAgainOnlyWhenTheCacheCouldNotKeepItsLaterCircles) {
    // Tiles 0 and 1 alternate; tile 3 is bad and read at each use (failures are not kept).
    const std::vector<std::size_t> uses = {0, 1, 0, 1, 0, 2, 3, 3, 2};
    const std::vector<std::string> expected = Expected(uses);
    // Nine uses without a cache make nine reads. With room for everything, tiles 0, 1 and 2 are
    // read once and the bad tile at both of its uses, which makes five. The smaller caches must
    // land strictly between.
    const struct {
        const char* name;
        std::size_t cache_bytes;
        std::size_t reads;  // 0: anything between one read per distinct tile and one per use
    } cases[] = {
        {"no cache", 0, 9},
        {"room for every circle", std::size_t{1} << 30, 5},
        {"room for a few circles", 4000, 0},
        {"room for about one circle", 2500, 0},
    };
    for (const auto& c : cases) {
        // The read count must not depend on the threads: reading ahead in the background may not
        // add reads.
        for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            std::size_t reads = 0;
            EXPECT_EQ(Run(uses, threads, c.cache_bytes, reads), expected) << c.name << ", threads " << threads;
            if (c.reads != 0) {
                EXPECT_EQ(reads, c.reads) << c.name << ", threads " << threads;
            } else {
                EXPECT_GT(reads, 5U) << c.name << ", threads " << threads;
                EXPECT_LT(reads, 9U) << c.name << ", threads " << threads;
            }
        }
    }
}

TEST_F(TileSourceTest, MoreRoomNeverMeansMoreReads) {
    // Tile 0 is used eight times: from a read per use without a cache down to one read.
    const std::vector<std::size_t> uses(8, 0);
    const std::vector<std::string> expected = Expected(uses);
    // Starts one above the number of uses, so the first comparison holds even for a read per use.
    std::size_t previous = uses.size() + 1;
    for (std::size_t cache_bytes = 0; cache_bytes <= 20000; cache_bytes += 500) {
        std::size_t reads = 0;
        EXPECT_EQ(Run(uses, 0, cache_bytes, reads), expected) << cache_bytes;
        EXPECT_LE(reads, previous) << cache_bytes;
        if (cache_bytes == 0) {
            EXPECT_EQ(reads, uses.size());
        }
        previous = reads;
    }
    // The last and largest cache, 20000 bytes, keeps what the seven later uses need from the first
    // read.
    EXPECT_EQ(previous, 1U);
}

}  // namespace
}  // namespace kuvo3
