/*
 * Checks that a tile normalised as a whole equals its pulses normalised one at a time.
 * NormaliseOneByOne gives the reference in record order; ExpectSameAs goes from the tile's
 * positions to those records through RecordAt, as the tile may hold them in another order, and
 * replays the message log. The reading functions are held to the same reference, built from what
 * LoadTile gives, with fresh memory, with memory reused between tiles and with files that fail.
 * Circle queries on the reused tile are compared with those on a tile without a grid.
 */
#include "pulses/normalized_tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "common/system_paths.h"
#include "pulses/circle_query.h"
#include "pulses/normalize_pulse.h"
#include "pulses/tile_file.h"
#include "support/random_tile.h"
#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

using testing::RandomPulses;
using testing::RecordingUi;
using testing::TempDir;
using testing::TileBytes;
using testing::VaryingTerrain;
using testing::WriteFile;

constexpr double kX0 = 2514300.0;
constexpr double kY0 = 6855700.0;

// The terrain leaves out the tile's eastern strip, so that some lookups fall outside.
TerrainModel Terrain() { return VaryingTerrain(kX0 - 10, kY0 + 110, 50, 65); }

// Every pulse normalised on its own, with the messages the user sees.
struct PulseByPulse {
    // Both vectors follow record order, but a pulse can raise no message or several, so their
    // indices do not correspond.
    std::vector<Pulse> pulses;
    std::vector<std::string> messages;
};

PulseByPulse NormaliseOneByOne(const std::vector<RawPulse>& raw, const TerrainModel& model) {
    PulseByPulse out;
    RecordingUi ui;
    // A single RecordingUi across the loop keeps the messages in the order in which the records
    // raise them.
    for (const RawPulse& p : raw) out.pulses.push_back(NormalizePulse(p, model, ui));
    out.messages = ui.Messages();
    return out;
}

void ExpectSameAs(const NormalizedTile& tile, const PulseByPulse& expected) {
    ASSERT_EQ(tile.size(), expected.pulses.size());
    // The positions hold every record once.
    std::vector<bool> seen(tile.size(), false);
    for (std::size_t i = 0; i < tile.size(); ++i) {
        const std::uint32_t r = tile.RecordAt(i);
        // Stops before seen[r] and pulses[r] are indexed out of range. With equal sizes, r in
        // range and no r twice, the positions cover each record exactly once.
        ASSERT_LT(r, tile.size());
        EXPECT_FALSE(seen[r]) << "record " << r << " twice";
        seen[r] = true;
        // The columns are indexed by position i, the reference by record r. Comparing bits also
        // tells -0.0 from 0.0, which == does not.
        const Pulse& p = expected.pulses[r];
        // Bit for bit (NaN positions included).
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tile.first_x[i]), std::bit_cast<std::uint64_t>(p.first_x)) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tile.first_y[i]), std::bit_cast<std::uint64_t>(p.first_y)) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tile.last_x[i]), std::bit_cast<std::uint64_t>(p.last_x)) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tile.last_y[i]), std::bit_cast<std::uint64_t>(p.last_y)) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tile.heights[i].first), std::bit_cast<std::uint32_t>(p.first_h)) << i;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tile.heights[i].last), std::bit_cast<std::uint32_t>(p.last_h)) << i;
    }
    // The log must replay in record order even where the columns are ordered differently.
    RecordingUi replay;
    tile.messages.Replay(replay);
    EXPECT_EQ(replay.Messages(), expected.messages);
}

TEST(NormalizeTile, HoldsWhatNormalisingEachPulseGivesAndReplaysItsMessagesInOrder) {
    const TerrainModel model = Terrain();
    const auto raw = RandomPulses(3000, kX0, kY0, 11);
    const PulseByPulse expected = NormaliseOneByOne(raw, model);
    // Both kinds of message occur, interleaved.
    ASSERT_GT(std::count(expected.messages.begin(), expected.messages.end(), "!"), 10);
    ASSERT_GT(std::count(expected.messages.begin(), expected.messages.end(), kOutsideZmodelMessage), 10);
    const NormalizedTile tile = NormalizeTile(raw, model);
    EXPECT_EQ(tile.loaded_count, 3000);
    ExpectSameAs(tile, expected);
}

TEST(NormalizationLog, KeepsRunsOfEqualMessagesInOrder) {
    NormalizationLog log;
    EXPECT_TRUE(log.empty());
    for (auto kind : {NormalizationMessage::OutsideZmodel, NormalizationMessage::OutsideZmodel,
                      NormalizationMessage::NegativeLastEcho, NormalizationMessage::OutsideZmodel}) {
        log.Add(kind);
    }
    // Four messages make three runs: two OutsideZmodel, one NegativeLastEcho, one OutsideZmodel.
    // The last must not join the first run, or the replay would lose the order.
    ASSERT_EQ(log.runs().size(), 3U);
    EXPECT_EQ(log.runs()[0].count, 2U);
    RecordingUi ui;
    log.Replay(ui);
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{kOutsideZmodelMessage, kOutsideZmodelMessage, "!",
                                                       kOutsideZmodelMessage}));
}

TEST(ReadNormalizedTile, ReadsInBlocksWhatLoadingAndNormalisingGives) {
    const TerrainModel model = Terrain();
    TempDir dir;
    // One buffer serves both reads, so the large tile gets it as the small one left it.
    std::vector<unsigned char> buffer;
    // One record, and more records than one block holds (with bytes after the last record).
    for (const std::size_t count : {std::size_t{1}, std::size_t{41234}}) {
        const auto raw = RandomPulses(count, kX0, kY0, 5);
        const auto path = dir / "tile.bin";
        WriteFile(path, TileBytes(raw) + "extra");
        RawPulses loaded;
        // The reference starts from the loaded pulses, not from raw, because loading raises the
        // elevations by 0.18.
        ASSERT_TRUE(LoadTile(path, loaded).ok());
        auto tile = ReadNormalizedTile(path, model, buffer);
        ASSERT_TRUE(tile.ok()) << tile.error();
        EXPECT_EQ(tile->loaded_count, static_cast<std::int32_t>(count));
        ExpectSameAs(*tile, NormaliseOneByOne(loaded, model));
    }
}

// The pulses a circle files from `tile`, entry by entry.
std::vector<FiledHeights> Gathered(const NormalizedTile& tile, double x, double y) {
    // Record and scratch are new for each call, since GatherCircle adds to what a record already
    // holds.
    PlotHeights record;
    CircleScratch scratch;
    GatherCircle(tile, x, y, record, scratch);
    return record.entries;
}

bool SameEntries(const std::vector<FiledHeights>& a, const std::vector<FiledHeights>& b) {
    // This form of std::equal is false for different lengths. Order counts too, so the same
    // entries filed in another sequence do not pass.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FiledHeights& p, const FiledHeights& q) {
        return std::bit_cast<std::uint32_t>(p.first_h) == std::bit_cast<std::uint32_t>(q.first_h) &&
               std::bit_cast<std::uint32_t>(p.last_h) == std::bit_cast<std::uint32_t>(q.last_h) &&
               p.first_in_sample == q.first_in_sample && p.last_in_sample == q.last_in_sample;
    });
}

// A reader of many tiles reads each into the memory of the one before: a larger tile, a
// smaller one (nothing of the larger may remain, columns, messages or grid) and a larger
// one again give what reading each afresh gives.
TEST(ReadNormalizedTileInto, ReusedMemoryHoldsNothingOfTheTileBefore) {
    const TerrainModel model = Terrain();
    TempDir dir;
    // Tile and scratch live outside the loop because the test depends on it: each round reads into
    // the memory of the round before.
    NormalizedTile tile;
    TileReadScratch scratch;
    for (const auto& [count, seed] : {std::pair{30000, 1}, std::pair{7000, 2}, std::pair{45000, 3}}) {
        const auto raw = RandomPulses(static_cast<std::size_t>(count), kX0, kY0, static_cast<unsigned>(seed));
        const auto path = dir / "tile.bin";
        WriteFile(path, TileBytes(raw));
        RawPulses loaded;
        ASSERT_TRUE(LoadTile(path, loaded).ok());
        auto read = ReadNormalizedTileInto(path, model, tile, scratch);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(tile.loaded_count, count);
        ExpectSameAs(tile, NormaliseOneByOne(loaded, model));
        // The reference has no grid and tests its pulses in turn, so a grid left over from the
        // previous tile would show as missing, extra or reordered entries.
        const NormalizedTile tested_in_turn = NormalizeTile(loaded, model, TileIndexing::None);
        for (const auto& [x, y] : {std::pair{kX0 + 50, kY0 + 50}, std::pair{kX0 + 3, kY0 + 97}, std::pair{kX0 + 101, kY0 + 20}}) {
            const auto expected = Gathered(tested_in_turn, x, y);
            // Two empty lists compare equal, so a circle without pulses would prove nothing.
            EXPECT_FALSE(expected.empty());
            EXPECT_TRUE(SameEntries(Gathered(tile, x, y), expected)) << count << " pulses, circle at " << x << ", " << y;
        }
    }
}

TEST(ReadNormalizedTile, FailsWithLoadTilesTexts) {
    const TerrainModel model = Terrain();
    TempDir dir;
    const std::string two_records = TileBytes(RandomPulses(2, kX0, kY0, 1));
    // The files fail in different ways: no file, no bytes, three of the count's 4 bytes, a count
    // of -1 (four 0xff bytes), and a last record cut by one byte, 203 bytes where 204 are needed.
    const struct {
        const char* name;
        std::string bytes;
        bool write;  // false: no file at all
    } cases[] = {
        {"missing.bin", "", false},
        {"empty.bin", "", true},
        {"count-cut.bin", two_records.substr(0, 3), true},
        {"negative.bin", std::string(4, '\xff') + std::string(200, '\0'), true},
        {"short.bin", two_records.substr(0, two_records.size() - 1), true},
    };
    std::vector<unsigned char> buffer;
    for (const auto& c : cases) {
        const auto path = dir / c.name;
        if (c.write) WriteFile(path, c.bytes);
        RawPulses loaded;
        const auto expected = LoadTile(path, loaded);
        ASSERT_FALSE(expected.ok()) << c.name;
        const auto tile = ReadNormalizedTile(path, model, buffer);
        ASSERT_FALSE(tile.ok()) << c.name;
        // LoadTile supplies the expected text, so the messages of the two readers cannot drift
        // apart unnoticed.
        EXPECT_EQ(tile.error(), expected.error()) << c.name;
        EXPECT_NE(tile.error().find(DisplayPath(path)), std::string::npos) << c.name;
    }
    // A folder where the tile should be.
    std::filesystem::create_directories(dir / "folder.bin");
    const auto tile = ReadNormalizedTile(dir / "folder.bin", model, buffer);
    ASSERT_FALSE(tile.ok());
    EXPECT_EQ(tile.error(), "Cannot read the pulse tile " + DisplayPath(dir / "folder.bin") + ".");
}

}  // namespace
}  // namespace kuvo3
