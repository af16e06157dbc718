// The import within a memory budget: pulses assembled as the points stream in, echoes
// sorted through the scratch file when a file is in another order, pulses set aside in the
// scratch file when the tiles hold too many. Whatever the budget, the same tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "import/file_pulses.h"
#include "import/import_steps.h"
#include "import/point_file.h"
#include "pulses/tile_file.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

// The grid's south-west corner.
constexpr double kX0 = kTileOriginX;
constexpr double kY0 = kTileOriginY;

// Pulses of `lines` flight lines over 3 x 2 tiles (and a little west of the grid), each line's
// pulses in time order with their echoes next to each other: 1 to 4 returns, sometimes
// stored out of return order, one pulse in 13 missing its last return, one in 17 numbered
// inconsistently. Lines are written one after the other.
std::vector<testing::LasTestPoint> FlightLines(int lines, int pulses_per_line, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(-20.0, 300.0);
    std::uniform_real_distribution<double> y(0.0, 200.0);
    std::uniform_int_distribution<int> returns(1, 4);
    std::vector<testing::LasTestPoint> points;
    for (int line = 0; line < lines; ++line) {
        for (int n = 0; n < pulses_per_line; ++n) {
            const double time = 1000.0 * line + 0.001 * n;
            const auto source = static_cast<std::uint16_t>(line + 1);
            const int k = returns(random);
            const double px = kX0 + x(random);
            const double py = kY0 + y(random);
            std::vector<testing::LasTestPoint> echoes;
            for (int r = 1; r <= k; ++r) {
                echoes.push_back({px + 0.3 * r, py - 0.2 * r, 150.0 - 10.0 * r, time, source,
                                  static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(k)});
            }
            if (n % 13 == 5 && k > 1) echoes.pop_back();
            if (n % 17 == 3) echoes.front().number_of_returns = static_cast<std::uint8_t>(k + 1);
            if (n % 5 == 1) std::reverse(echoes.begin(), echoes.end());
            points.insert(points.end(), echoes.begin(), echoes.end());
        }
    }
    return points;
}

// The pulses of each tile in filing order, as bytes, and the drops.
struct Filed {
    std::vector<std::pair<std::int32_t, std::string>> tiles;
    PulseDrops drops;
    std::uint64_t points = 0;
};

std::string TileBytesOf(const TileStore& store, std::int32_t key) {
    std::string bytes;
    const auto read = store.ForEachBlock(key, [&](std::span<const PulseEchoes> pulses) {
        bytes.append(reinterpret_cast<const char*>(pulses.data()), pulses.size_bytes());
    });
    EXPECT_TRUE(read.ok()) << read.error();
    return bytes;
}

Filed Contents(const TileStore& store, const PulseTally& tally) {
    Filed filed;
    for (const auto& [key, count] : store.Counts()) filed.tiles.emplace_back(key, TileBytesOf(store, key));
    filed.drops = tally.drops;
    filed.points = tally.points_read;
    return filed;
}

// Every file read whole and assembled in memory by sorting: what the import always gave.
Filed AssembledInMemory(const std::vector<std::filesystem::path>& paths,
                        IncompletePulses incomplete = IncompletePulses::kDrop) {
    TileStore store;
    PulseTally tally;
    for (const auto& path : paths) {
        auto file = OpenPointFile(path);
        EXPECT_TRUE(file.ok());
        std::vector<Echo> echoes;
        const auto read = ReadPoints(*file, [&](std::span<const LasPoint> points) {
            for (const LasPoint& p : points) {
                echoes.push_back(Echo{p.x, p.y, p.z, p.gps_time, echoes.size(), p.point_source_id, p.scanner_channel,
                                      p.return_number, p.number_of_returns});
            }
            return true;
        });
        EXPECT_TRUE(read.ok());
        tally.points_read += *read;
        for (const PulseEchoes& pulse : AssemblePulseEchoes(echoes, tally.drops, incomplete)) {
            if (!store.Add(pulse)) ++tally.drops.outside_grid;
        }
    }
    return Contents(store, tally);
}

void ExpectSame(const Filed& got, const Filed& want) {
    EXPECT_EQ(got.points, want.points);
    EXPECT_EQ(got.drops.missing_first, want.drops.missing_first);
    EXPECT_EQ(got.drops.missing_last, want.drops.missing_last);
    EXPECT_EQ(got.drops.inconsistent, want.drops.inconsistent);
    EXPECT_EQ(got.drops.outside_grid, want.drops.outside_grid);
    EXPECT_EQ(got.drops.kept_missing_first, want.drops.kept_missing_first);
    EXPECT_EQ(got.drops.kept_missing_last, want.drops.kept_missing_last);
    ASSERT_EQ(got.tiles.size(), want.tiles.size());
    for (std::size_t i = 0; i < got.tiles.size(); ++i) {
        EXPECT_EQ(got.tiles[i].first, want.tiles[i].first);
        EXPECT_TRUE(got.tiles[i].second == want.tiles[i].second) << "tile " << got.tiles[i].first << " differs";
    }
}

class StreamingImportTest : public ::testing::Test {
protected:
    testing::TempDir inputs;
    testing::TempDir scratch_folder;

    std::filesystem::path Write(const std::string& name, const std::vector<testing::LasTestPoint>& points) {
        const auto path = inputs / name;
        testing::WriteFile(path, testing::LasBytes(points, testing::LasLayout{1}));
        return path;
    }

    // The files through the import's path with budgets of a few hundred pulses and echoes.
    Filed Streamed(const std::vector<std::filesystem::path>& paths, bool keep_echoes,
                   std::uint64_t* scratch_used = nullptr, IncompletePulses incomplete = IncompletePulses::kDrop,
                   std::size_t store_bytes = 300 * sizeof(PulseEchoes), std::size_t sort_bytes = 2 * 250 * sizeof(Echo)) {
        ScratchSpace scratch(scratch_folder.path());
        TileStore store(store_bytes, &scratch);
        PulseTally tally;
        for (const auto& path : paths) {
            auto file = OpenPointFile(path);
            EXPECT_TRUE(file.ok());
            const FileReading how{sort_bytes, keep_echoes, incomplete};
            const auto filed = FilePulses(*file, MapTransform::Shift(0, 0), store, scratch, how, tally, nullptr);
            EXPECT_TRUE(filed.ok()) << filed.error();
        }
        if (scratch_used != nullptr) *scratch_used = scratch.used();
        return Contents(store, tally);
    }
};

TEST_F(StreamingImportTest, FilesInAnyOrderGiveTheTilesOfTheWholeFileSorted) {
    const auto lines = FlightLines(3, 1500, 7);
    // Lines one after another; lines interleaved by time (each still in time order); every
    // echo shuffled; a line's first pulse moved to the end of the file, found only after
    // much was filed and set aside.
    std::vector<testing::LasTestPoint> interleaved = lines;
    std::stable_sort(interleaved.begin(), interleaved.end(),
                     [](const testing::LasTestPoint& a, const testing::LasTestPoint& b) { return std::fmod(a.gps_time, 1000.0) < std::fmod(b.gps_time, 1000.0); });
    std::vector<testing::LasTestPoint> shuffled = lines;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    std::vector<testing::LasTestPoint> late = lines;
    const auto first_pulse_end = std::find_if(late.begin(), late.end(), [&](const testing::LasTestPoint& p) { return p.gps_time != late.front().gps_time; });
    std::rotate(late.begin(), first_pulse_end, late.end());

    const struct {
        const char* name;
        const std::vector<testing::LasTestPoint>& points;
    } cases[] = {{"lines", lines}, {"interleaved", interleaved}, {"shuffled", shuffled}, {"late", late}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write(std::string(c.name) + ".las", c.points);
        const Filed sorted = AssembledInMemory({path});
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(keep ? "echoes kept" : "read again");
            std::uint64_t scratch_used = 0;
            const Filed streamed = Streamed({path}, keep, &scratch_used);
            ExpectSame(streamed, sorted);
            EXPECT_GT(scratch_used, 0U) << "the budget was never reached";
        }
        // Incomplete pulses kept: the same on both paths, and more pulses than dropping them.
        const Filed kept = AssembledInMemory({path}, IncompletePulses::kKeep);
        ExpectSame(Streamed({path}, true, nullptr, IncompletePulses::kKeep), kept);
        EXPECT_GT(kept.drops.kept_missing_last, 0U);
        EXPECT_EQ(kept.drops.missing_last, 0U);
        EXPECT_GT(sorted.tiles.size(), 3U);
        EXPECT_GT(sorted.drops.outside_grid + sorted.drops.missing_last + sorted.drops.inconsistent, 0U);
    }
}

TEST_F(StreamingImportTest, MemoryMadeReadyWhileAFileIsReadHoldsTheSameTiles) {
    // Budgets that hold everything: once the file shows another order, the pulses' and the
    // tiles' memory (several blocks) is made ready on a thread of its own while the rest is
    // read, and the tiles are those of the file sorted in memory, the in-order part filed
    // before the turn taken back.
    auto points = FlightLines(3, 20000, 9);
    std::rotate(points.begin(), points.begin() + 1, points.end());  // the first echo last
    const auto path = Write("turns.las", points);
    std::uint64_t scratch_used = 0;
    const Filed streamed = Streamed({path}, true, &scratch_used, IncompletePulses::kDrop, std::size_t{64} << 20,
                                    std::size_t{64} << 20);
    ExpectSame(streamed, AssembledInMemory({path}));
    EXPECT_EQ(scratch_used, 0U);
}

TEST_F(StreamingImportTest, AFileSortedAfterItsPulsesWereFiledKeepsThePulsesOfTheFilesBefore) {
    // b is longer than a read batch, so that its pulses are set aside before its last echo
    // shows its order.
    const auto a = Write("a.las", FlightLines(2, 800, 1));
    auto late = FlightLines(2, 15000, 2);
    std::rotate(late.begin(), late.begin() + 1, late.end());  // the first echo last
    const auto b = Write("b.las", late);
    const auto c = Write("c.las", FlightLines(1, 500, 3));
    const Filed sorted = AssembledInMemory({a, b, c});
    ExpectSame(Streamed({a, b, c}, false), sorted);
    ExpectSame(Streamed({a, b, c}, true), sorted);
}

TEST_F(StreamingImportTest, AnImportWithTheLeastMemoryWritesTheSameTilesAsOneThatHoldsEverything) {
    // 100,000 pulses shuffled echo by echo: more echoes than the least budget sorts in
    // memory, so they go through the scratch file.
    auto points = FlightLines(4, 25000, 5);
    std::shuffle(points.begin(), points.end(), std::mt19937(3));
    testing::WriteFile(inputs / "survey.las", testing::LasBytes(points, testing::LasLayout{1}));
    testing::TempDir small;
    testing::TempDir large;
    for (const auto& [root, mb] : {std::pair{&small, kLeastImportMemoryMb}, std::pair{&large, kDefaultImportMemoryMb}}) {
        PointsRequest request{root->path(), MapTransform::Shift(0, 0), 1000.0, {inputs / "survey.las"}, mb};
        const auto summary = ImportPoints(request, nullptr);
        ASSERT_TRUE(summary.ok()) << summary.error();
        EXPECT_GT(summary->tiles, 3U);
    }
    const auto folder = std::filesystem::path("data/als2004/repros/bin");
    std::size_t compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(large.path() / folder)) {
        const auto read = [](const std::filesystem::path& p) {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_TRUE(read(entry.path()) == read(small.path() / folder / entry.path().filename())) << entry.path().filename();
        ++compared;
    }
    EXPECT_GT(compared, 3U);
    // Nothing of the scratch file stays behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(small.path())) {
        EXPECT_EQ(entry.path().filename().string().find("scratch"), std::string::npos) << entry.path();
    }
}

TEST(IncompletePulsesTest, DroppingMoreThanOneInTwentyPulsesForAMissingReturnSuggestsKeepingThem) {
    PointsSummary s;
    s.pulses_written = 900;
    s.drops.missing_last = 50;
    s.drops.outside_grid = 50;
    EXPECT_FALSE(IncompleteDropNote(s).has_value());  // 50 of 1000: 5 %
    s.drops.missing_first = 1;
    const auto note = IncompleteDropNote(s);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->substr(0, 52), "5.1 % of the pulses were dropped for a missing first");
    EXPECT_NE(note->find("--incomplete keep"), std::string::npos);
}

}  // namespace
}  // namespace kuvo3::import
