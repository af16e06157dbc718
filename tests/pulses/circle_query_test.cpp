#include "pulses/circle_query.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

#include "pulses/normalize_pulse.h"
#include "pulses/plot_record.h"
#include "support/circle_rims.h"
#include "support/random_tile.h"
#include "support/recording_ui.h"

namespace kuvo3 {
namespace {

using testing::RandomPulses;
using testing::RecordingUi;

constexpr double kX0 = 2514300.0;
constexpr double kY0 = 6855700.0;

// The plot as filed by testing every pulse of the tile in turn.
PlotHeights EveryPulseInTurn(const std::vector<RawPulse>& raw, const TerrainModel& model, double x, double y,
                             PlotRecord record = {}) {
    RecordingUi ui;
    for (const RawPulse& p : raw) AddPulseToPlot(record, x, y, NormalizePulse(p, model, ui));
    return HeightsOf(record);
}

void ExpectSame(const PlotHeights& actual, const PlotHeights& expected, const std::string& where) {
    EXPECT_EQ(actual.pulse_count, expected.pulse_count) << where;
    EXPECT_EQ(actual.first_count, expected.first_count) << where;
    EXPECT_EQ(actual.last_count, expected.last_count) << where;
    ASSERT_EQ(actual.entries.size(), expected.entries.size()) << where;
    for (std::size_t i = 0; i < actual.entries.size(); ++i) {
        const FiledHeights& a = actual.entries[i];
        const FiledHeights& e = expected.entries[i];
        EXPECT_TRUE(std::bit_cast<std::uint32_t>(a.first_h) == std::bit_cast<std::uint32_t>(e.first_h) &&
                    std::bit_cast<std::uint32_t>(a.last_h) == std::bit_cast<std::uint32_t>(e.last_h) &&
                    a.first_in_sample == e.first_in_sample && a.last_in_sample == e.last_in_sample)
            << where << " entry " << i;
    }
}

// Pulses placed on and just inside the circle about (x, y), in both echoes.
void AddRimPulses(std::vector<RawPulse>& raw, double x, double y) {
    const double rim[] = {kPlotRadius, std::nextafter(kPlotRadius, 0.0), -kPlotRadius,
                          std::nextafter(-kPlotRadius, 0.0)};
    for (const double offset : rim) {
        RawPulse on_x = raw.front();
        on_x.last_x = x + offset;
        on_x.last_y = y;
        on_x.first_x = x + 40;  // the first echo far outside
        on_x.first_y = y;
        on_x.first_range = 500.0F;
        on_x.last_range = 520.0F;  // the first echo keeps its own position
        raw.push_back(on_x);
        RawPulse on_y = on_x;
        on_y.last_x = x - 40;
        on_y.first_x = x;
        on_y.first_y = y + offset;
        raw.push_back(on_y);
    }
}

// Every tile kind at the given centres, with and without a grid, against testing every
// pulse in turn; rim pulses are added about each centre.
void ExpectSameAsEveryPulseInTurn(const std::vector<std::array<double, 2>>& centres) {
    const TerrainModel model = testing::VaryingTerrain(kX0 - 10, kY0 + 110, 65, 65);
    const struct {
        const char* name;
        std::size_t count;
        double spill;  // metres that positions reach beyond the tile
        bool wild;     // some positions not finite or very far away
    } tiles[] = {
        {"few pulses (no grid)", 150, 3, false},
        {"dense tile", 30000, 3, false},
        {"positions that are not finite or far away", 30000, 3, true},
        {"positions spread over a wide area", 20000, 4000, false},
        {"empty tile", 0, 3, false},
    };
    for (const auto& t : tiles) {
        auto raw = RandomPulses(t.count, kX0, kY0, 17, t.spill, t.wild);
        if (!raw.empty()) {
            for (const auto& c : centres) AddRimPulses(raw, c[0], c[1]);
        }
        for (const TileIndexing indexing : {TileIndexing::Grid, TileIndexing::None}) {
            const NormalizedTile tile = NormalizeTile(raw, model, indexing);
            EXPECT_EQ(tile.grid.built(), indexing == TileIndexing::Grid);
            CircleScratch scratch;
            const auto cleared = [&] {
                for (const auto* marks : {&scratch.first_inside, &scratch.last_inside}) {
                    for (const std::uint64_t word : *marks) {
                        if (word != 0) return false;
                    }
                }
                return true;
            };
            for (const auto& c : centres) {
                PlotHeights gathered;
                GatherCircle(tile, c[0], c[1], gathered, scratch);
                ExpectSame(gathered, EveryPulseInTurn(raw, model, c[0], c[1]),
                           std::string(t.name) + (tile.grid.built() ? " with" : " without") + " a grid at " +
                               std::to_string(c[0]) + ", " + std::to_string(c[1]));
                EXPECT_TRUE(cleared()) << "marks are cleared after each query";
            }
        }
    }
}

TEST(GatherCircle, FilesWhatTestingEveryPulseInTurnFiles) {
    // Centres inside the tile, on its corners and edges, and reaching in from outside.
    ExpectSameAsEveryPulseInTurn({{kX0 + 50.25, kY0 + 50.5},
                                  {kX0 + 0.0, kY0 + 0.0},
                                  {kX0 + 99.99, kY0 + 3.0},
                                  {kX0 + 3.0, kY0 + 100.0},
                                  {kX0 + 11.0, kY0 + 88.8},
                                  {kX0 - 20.0, kY0 + 50.0}});
}

TEST(GatherCircle, CentresFarAwayOrNotFiniteFileWhatTestingEveryPulseInTurnFiles) {
    // Their rim pulses stretch the grid's extent far beyond the tile.
    ExpectSameAsEveryPulseInTurn(
        {{kX0 + 500.0, kY0 + 500.0}, {1e300, kY0}, {std::numeric_limits<double>::quiet_NaN(), kY0}});
}

// Positions inside the tile keep the grid's cells at 4 m, so the search reach around a
// centre decides which cells are visited: pulses just inside the radius whose cell lies
// near the edge of that reach must still be found.
TEST(GatherCircle, FindsPulsesJustInsideTheRadiusAtCentresNotAlignedWithTheCells) {
    const TerrainModel model = testing::VaryingTerrain(kX0 - 10, kY0 + 110, 65, 65);
    for (const std::uint32_t seed : {3U, 4U}) {
        const auto tile_data = testing::MakeDenseTileWithRims(30000, 81, kX0, kY0, seed);
        const NormalizedTile tile = NormalizeTile(tile_data.pulses, model, TileIndexing::Grid);
        ASSERT_TRUE(tile.grid.built());
        CircleScratch scratch;
        for (const auto& c : tile_data.centres) {
            PlotHeights gathered;
            GatherCircle(tile, c[0], c[1], gathered, scratch);
            const PlotHeights expected = EveryPulseInTurn(tile_data.pulses, model, c[0], c[1]);
            ASSERT_GT(expected.pulse_count, 1000) << "a dense circle";
            ExpectSame(gathered, expected,
                       "seed " + std::to_string(seed) + " at " + std::to_string(c[0]) + ", " + std::to_string(c[1]));
        }
    }
}

TEST(GatherCircle, AddsToARecordThatAlreadyHoldsPulsesAndFilesTileByTile) {
    const TerrainModel model = testing::VaryingTerrain(kX0 - 10, kY0 + 210, 115, 115);
    const auto west = RandomPulses(5000, kX0, kY0, 1, 3, false);
    const auto east = RandomPulses(5000, kX0 + 100, kY0, 2, 3, false);
    const NormalizedTile west_tile = NormalizeTile(west, model);
    const NormalizedTile east_tile = NormalizeTile(east, model);
    const double x = kX0 + 95.0;  // a circle over the edge between the two tiles
    const double y = kY0 + 40.0;

    // Tile order, then record order: the east tile first, then the west tile.
    PlotHeights gathered;
    CircleScratch scratch;
    const NormalizedTile* order[] = {&east_tile, &west_tile};
    GatherCircle(order, x, y, gathered, scratch);
    std::vector<RawPulse> both = east;
    both.insert(both.end(), west.begin(), west.end());
    const PlotHeights expected = EveryPulseInTurn(both, model, x, y);
    ASSERT_GT(expected.pulse_count, 100);
    ExpectSame(gathered, expected, "two tiles");

    // A second line of the same plot number adds to the record.
    GatherCircle(west_tile, x - 30, y, gathered, scratch);
    PlotRecord record;
    RecordingUi ui;
    for (const RawPulse& p : both) AddPulseToPlot(record, x, y, NormalizePulse(p, model, ui));
    ExpectSame(gathered, EveryPulseInTurn(west, model, x - 30, y, record), "second line");
}

}  // namespace
}  // namespace kuvo3
