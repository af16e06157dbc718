#include "pulses/tile_circles.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "pulses/normalize_pulse.h"
#include "pulses/plot_heights.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "pulses/tile_reader.h"
#include "support/circle_rims.h"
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

// Circles inside the tile, overlapping each other, on its edges, reaching in from outside,
// one in the strip the terrain leaves out, and one twice.
const std::vector<CircleCentre> kCircles = {
    {kX0 + 50, kY0 + 50}, {kX0 + 58, kY0 + 55}, {kX0 + 3, kY0 + 97},  {kX0 - 9, kY0 + 40},
    {kX0 + 95, kY0 + 10}, {kX0 + 50, kY0 + 50}, {kX0 + 120, kY0 + 50}, {kX0 + 30.5, kY0 + 71.25},
};

// What the plain way gives: every pulse normalised on its own (its messages shown), then
// tested against each circle in turn.
struct Plain {
    std::vector<std::string> messages;
    std::vector<PlotHeights> circles;
};

Plain PlainWay(const std::vector<RawPulse>& raw, const TerrainModel& model, const std::vector<CircleCentre>& circles) {
    RecordingUi ui;
    std::vector<PlotRecord> records(circles.size());
    for (const RawPulse& p : raw) {
        const Pulse pulse = NormalizePulse(p, model, ui);
        for (std::size_t k = 0; k < circles.size(); ++k) AddPulseToPlot(records[k], circles[k].x, circles[k].y, pulse);
    }
    Plain plain{ui.Messages(), {}};
    for (const PlotRecord& record : records) plain.circles.push_back(HeightsOf(record));
    return plain;
}

std::vector<std::string> Replayed(const NormalizationLog& log) {
    RecordingUi ui;
    log.Replay(ui);
    return ui.Messages();
}

void ExpectSame(const TileCircles& got, const Plain& expected, std::size_t pulses) {
    EXPECT_EQ(got.loaded_count, static_cast<std::int32_t>(pulses));
    EXPECT_EQ(Replayed(got.messages), expected.messages);
    ASSERT_EQ(got.circles.size(), expected.circles.size());
    for (std::size_t k = 0; k < got.circles.size(); ++k) {
        const PlotHeights& a = got.circles[k];
        const PlotHeights& b = expected.circles[k];
        EXPECT_EQ(a.pulse_count, b.pulse_count) << "circle " << k;
        EXPECT_EQ(a.first_count, b.first_count) << "circle " << k;
        EXPECT_EQ(a.last_count, b.last_count) << "circle " << k;
        ASSERT_EQ(a.entries.size(), b.entries.size()) << "circle " << k;
        for (std::size_t i = 0; i < a.entries.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.entries[i].first_h), std::bit_cast<std::uint32_t>(b.entries[i].first_h));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(a.entries[i].last_h), std::bit_cast<std::uint32_t>(b.entries[i].last_h));
            EXPECT_EQ(a.entries[i].first_in_sample, b.entries[i].first_in_sample);
            EXPECT_EQ(a.entries[i].last_in_sample, b.entries[i].last_in_sample);
        }
    }
}

TEST(GatherTileCircles, FilesAndShowsWhatNormalisingEveryPulseAndTestingEveryCircleDoes) {
    const TerrainModel model = Terrain();
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        // Pulses spilling 15 m around the tile, with every echo case and wild positions.
        const auto raw = RandomPulses(20000, kX0, kY0, seed, 15.0);
        const Plain expected = PlainWay(raw, model, kCircles);
        ASSERT_FALSE(expected.messages.empty());
        ExpectSame(GatherTileCircles(raw, model, kCircles), expected, raw.size());
        // One circle at a time gives each circle the same pulses.
        for (std::size_t k = 0; k < kCircles.size(); ++k) {
            const TileCircles one = GatherTileCircles(raw, model, std::vector<CircleCentre>{kCircles[k]});
            ASSERT_EQ(one.circles.size(), 1U);
            EXPECT_EQ(one.circles[0].entries.size(), expected.circles[k].entries.size()) << "seed " << seed << " circle " << k;
        }
    }
}

// A dense tile with positions inside it, circles at centres no bin edge is aligned with,
// and pulses just inside and just outside each circle: read from its file in one pass,
// every circle gets what testing every pulse gives it.
TEST(ReadTileCircles, FindsPulsesJustInsideTheRadiusAtCentresNotAlignedWithTheBins) {
    const TerrainModel model = VaryingTerrain(kX0 - 10, kY0 + 110, 65, 65);
    const auto tile = testing::MakeDenseTileWithRims(30000, 81, kX0, kY0, 5);
    std::vector<CircleCentre> circles;
    for (const auto& c : tile.centres) circles.push_back({c[0], c[1]});
    TempDir dir;
    const auto path = dir / "dense.bin";
    WriteFile(path, TileBytes(tile.pulses));
    RawPulses loaded;  // as loading gives them
    ASSERT_TRUE(LoadTile(path, loaded).ok());
    const Plain expected = PlainWay(loaded, model, circles);
    for (const PlotHeights& circle : expected.circles) ASSERT_GT(circle.pulse_count, 1000) << "a dense circle";
    std::vector<unsigned char> buffer;
    const auto read = ReadTileCircles(path, model, buffer, circles);
    ASSERT_TRUE(read.ok()) << read.error();
    ExpectSame(*read, expected, tile.pulses.size());
}

TEST(GatherTileCircles, CirclesFarApartOrNotFiniteAreAnsweredToo) {
    const TerrainModel model = Terrain();
    auto raw = RandomPulses(5000, kX0, kY0, 7, 3.0);
    // A few pulses a long way off, where a far circle finds them.
    for (std::size_t i = 0; i < 40; ++i) {
        raw[i * 100].last_x = 3.0e6 + static_cast<double>(i) * 0.1;
        raw[i * 100].last_y = 7.0e6;
    }
    const std::vector<CircleCentre> circles = {
        {kX0 + 40, kY0 + 40}, {3.0e6, 7.0e6}, {std::numeric_limits<double>::quiet_NaN(), kY0}, {1e300, -1e300}};
    ExpectSame(GatherTileCircles(raw, model, circles), PlainWay(raw, model, circles), raw.size());
}

TEST(ReadTileCircles, ReadsInBlocksWhatGatheringTheLoadedPulsesGives) {
    const TerrainModel model = Terrain();
    TempDir dir;
    std::vector<unsigned char> buffer;
    // Below, at and above one read block of records.
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, kTileBlockRecords, kTileBlockRecords * 2 + 5}) {
        const auto raw = RandomPulses(count, kX0, kY0, static_cast<std::uint32_t>(count), 15.0);
        const auto path = dir / ("tile" + std::to_string(count) + ".bin");
        WriteFile(path, TileBytes(raw));
        const auto read = ReadTileCircles(path, model, buffer, kCircles);
        ASSERT_TRUE(read.ok()) << read.error();
        RawPulses loaded;  // as loading gives them: elevations raised
        ASSERT_TRUE(LoadTile(path, loaded).ok());
        ExpectSame(*read, PlainWay(loaded, model, kCircles), raw.size());
    }
}

TEST(ReadTileCircles, FailsWithTheTileReadersTexts) {
    const TerrainModel model = Terrain();
    TempDir dir;
    const auto raw = RandomPulses(10, kX0, kY0, 4);
    std::string short_tile = TileBytes(raw);
    short_tile.resize(short_tile.size() - 1);
    WriteFile(dir / "short.bin", short_tile);
    std::vector<unsigned char> buffer;
    for (const char* name : {"short.bin", "missing.bin"}) {
        const auto path = dir / name;
        const auto circles = ReadTileCircles(path, model, buffer, kCircles);
        const auto records = ReadTileRecords(path, buffer, {[](std::int32_t) {}, [](const unsigned char*, std::size_t) {}});
        ASSERT_FALSE(circles.ok()) << name;
        ASSERT_FALSE(records.ok()) << name;
        EXPECT_EQ(circles.error(), records.error());
    }
}

}  // namespace
}  // namespace kuvo3
