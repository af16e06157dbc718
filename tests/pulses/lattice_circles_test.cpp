#include "pulses/lattice_circles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "pulses/circle_query.h"
#include "pulses/normalized_tile.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "support/circle_rims.h"
#include "support/same_heights.h"
#include "support/random_tile.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

// A lattice of `step` metres over tile 001_001 and a tile's reach around it, off the
// tile's edges; every circle gathered but every seventh.
LatticeCircles LatticeOver(double step) {
    LatticeCircles lattice;
    lattice.tile = {1, 1};
    lattice.step = step;
    const double west = kTileOriginX + 100 - 12 + 0.37;
    const double north = kTileOriginY + 200 + 12 - 0.61;
    for (double x = west; x < kTileOriginX + 200 + 12; x += step) lattice.xs.push_back(x);
    for (double y = north; y > kTileOriginY + 100 - 12; y -= step) lattice.ys.push_back(y);
    const std::size_t circles = lattice.xs.size() * lattice.ys.size();
    for (std::size_t k = 0; k < circles; ++k) {
        lattice.slot.push_back(k % 7 == 3 ? -1 : static_cast<std::int32_t>(lattice.gathered++));
    }
    return lattice;
}

// For lattices whose echoes' windows are one to five and eight circles a side: every circle files what a gather from the tile normalised whole files,
// pulses just inside and just outside the rims of lattice circles, echoes far apart, not
// finite or far away among them; the circles not gathered are not asked for.
TEST(LatticeCircles, FileWhatAGatherFromTheTileNormalisedWholeFiles) {
    for (const double step : {50.0, 20.0, 10.0, 5.0, 3.0}) {
        const LatticeCircles lattice = LatticeOver(step);
        std::vector<RawPulse> pulses =
            testing::RandomPulses(4000, kTileOriginX + 100, kTileOriginY + 100, static_cast<std::uint32_t>(step));
        const RawPulse model_pulse = pulses[1];
        for (std::size_t c = 1; c < lattice.xs.size(); c += 2) {
            for (std::size_t r = 1; r < lattice.ys.size(); r += 3) {
                testing::AddRimPulses(pulses, model_pulse, lattice.xs[c], lattice.ys[r], 0.01 * static_cast<double>(c + r));
            }
        }
        // Heights that keep a circle's samples from a sort by their bits.
        for (std::size_t i = 17; i < pulses.size(); i += 150) pulses[i].last_z = std::numeric_limits<float>::quiet_NaN();
        testing::TempDir dir;
        const auto path = dir / "001_001.bin";
        testing::WriteFile(path, testing::TileBytes(pulses));
        const TerrainModel model = testing::VaryingTerrain(kTileOriginX + 50, kTileOriginY + 260, 120, 120);

        std::vector<unsigned char> buffer;
        TileLatticeCircles read;
        ASSERT_TRUE(ReadTileLatticeCircles(path, model, buffer, lattice, read).ok()) << step;
        ASSERT_EQ(read.circles.size(), lattice.gathered);
        EXPECT_EQ(read.loaded_count, static_cast<std::int32_t>(pulses.size()));
        const auto tile = ReadNormalizedTile(path, model, buffer);
        ASSERT_TRUE(tile.ok());
        EXPECT_EQ(read.messages.runs().size(), tile->messages.runs().size());

        std::int64_t filed = 0;
        std::int32_t unsortable = 0;
        for (std::size_t r = 0; r < lattice.ys.size(); ++r) {
            for (std::size_t c = 0; c < lattice.xs.size(); ++c) {
                const std::int32_t k = lattice.slot[r * lattice.xs.size() + c];
                if (k < 0) continue;
                PlotHeights gathered;
                CircleScratch scratch;
                GatherCircle(*tile, lattice.xs[c], lattice.ys[r], gathered, scratch);
                CircleSamples expected;
                SamplesOf(gathered, expected);
                const CircleSamples& got = read.circles[static_cast<std::size_t>(k)];
                ASSERT_EQ(got.pulse_count, expected.pulse_count) << step << " m, circle " << r << ", " << c;
                EXPECT_TRUE(testing::SameHeights(got.first, expected.first));
                EXPECT_TRUE(testing::SameHeights(got.last, expected.last));
                EXPECT_EQ(got.unsortable, expected.unsortable) << step << " m, circle " << r << ", " << c;
                unsortable += got.unsortable ? 1 : 0;
                filed += got.pulse_count;
            }
        }
        EXPECT_GT(filed, 500) << step;
        EXPECT_GT(unsortable, 0) << step;
    }
}

// A tile read into the circles of one read before files the same (their room dealt
// again, grown only where a circle files more than the room it was dealt), and a file that
// cannot be read is the failure of the tile reader.
TEST(LatticeCircles, ReuseTheRoomTheyAreGivenAndNameAFileThatCannotBeRead) {
    const LatticeCircles lattice = LatticeOver(20.0);
    testing::TempDir dir;
    const auto path = dir / "001_001.bin";
    testing::WriteFile(path, testing::TileBytes(testing::RandomPulses(3000, kTileOriginX + 100, kTileOriginY + 100, 9)));
    const TerrainModel model = testing::VaryingTerrain(kTileOriginX + 50, kTileOriginY + 260, 120, 120);
    std::vector<unsigned char> buffer;
    TileLatticeCircles read;
    ASSERT_TRUE(ReadTileLatticeCircles(path, model, buffer, lattice, read).ok());
    const TileLatticeCircles first = read;
    std::size_t room = 0;
    for (const CircleSamples& circle : read.circles) room += circle.first.capacity() + circle.last.capacity();
    ASSERT_TRUE(ReadTileLatticeCircles(path, model, buffer, lattice, read).ok());
    std::size_t room_again = 0;
    for (std::size_t k = 0; k < read.circles.size(); ++k) {
        room_again += read.circles[k].first.capacity() + read.circles[k].last.capacity();
        EXPECT_EQ(read.circles[k].pulse_count, first.circles[k].pulse_count);
        EXPECT_TRUE(testing::SameHeights(read.circles[k].first, first.circles[k].first));
    }
    EXPECT_GE(room_again, room);
    EXPECT_LE(room_again, 2 * room);

    const auto missing = ReadTileLatticeCircles(dir / "002_001.bin", model, buffer, lattice, read);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("002_001.bin"), std::string::npos);
    // A lattice finer than the windows take is refused, not read into nothing.
    EXPECT_FALSE(ReadTileLatticeCircles(path, model, buffer, LatticeOver(2.5), read).ok());
}

}  // namespace
}  // namespace kuvo3
