// Which pixel centres a stand holds, and the figures of a stand's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stands/centre_mask.h"
#include "stands/stand_totals.h"

namespace kuvo3 {
namespace {

// A 4 x 4 raster of 1 m cells over [0, 4] x [0, 4]: centres at 0.5, 1.5, 2.5, 3.5.
constexpr GeoTransform kGrid{0, 1, 0, 4, 0, -1};
constexpr PixelWindow kWhole{0, 0, 4, 4};

Ring Box(double west, double south, double east, double north) {
    return {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
}

// How many of `stands` hold each pixel's centre, row-major.
std::vector<int> Counts(const std::vector<std::vector<Ring>>& stands) {
    std::vector<int> counts(16, 0);
    std::vector<char> inside;
    for (const auto& rings : stands) {
        for (std::int32_t row = 0; row < 4; ++row) {
            MarkCentresInside(rings, kGrid, kWhole, row, inside);
            for (std::size_t c = 0; c < 4; ++c) counts[static_cast<std::size_t>(row) * 4 + c] += inside[c];
        }
    }
    return counts;
}

TEST(CentreMask, StandsThatTileTheRasterHoldEveryCentreOnce) {
    // Edges that run through rows and columns of centres and vertices on centres.
    const struct {
        const char* name;
        std::vector<std::vector<Ring>> stands;
    } tilings[] = {
        {"quadrants split through centres",
         {{Box(0, 0, 1.5, 2.5)}, {Box(1.5, 0, 4, 2.5)}, {Box(0, 2.5, 1.5, 4)}, {Box(1.5, 2.5, 4, 4)}}},
        {"the diagonal through the centres",
         {{{{0, 0}, {4, 0}, {4, 4}}}, {{{0, 0}, {4, 4}, {0, 4}}}}},
        {"a fan around the centre (1.5, 2.5)",
         {{{{1.5, 2.5}, {0, 0}, {4, 0}}}, {{{1.5, 2.5}, {4, 0}, {4, 4}}}, {{{1.5, 2.5}, {4, 4}, {0, 4}}},
          {{{1.5, 2.5}, {0, 4}, {0, 0}}}}},
        {"a stand with a hole and the hole's filling",
         {{Box(0, 0, 4, 4), Box(0.7, 0.7, 2.5, 2.5)}, {Box(0.7, 0.7, 2.5, 2.5)}}},
    };
    for (const auto& tiling : tilings) {
        SCOPED_TRACE(tiling.name);
        EXPECT_EQ(Counts(tiling.stands), std::vector<int>(16, 1));
    }
}

TEST(CentreMask, AHoleAndASecondPartAreTakenByTheEvenOddRule) {
    // A square over all but the east column, with a hole over the centre (1.5, 1.5), and a
    // second part over the centre (3.5, 3.5).
    const std::vector<Ring> rings = {Box(0.2, 0.2, 2.8, 3.8), Box(1.2, 1.2, 1.8, 1.8), Box(3.2, 3.2, 3.8, 3.8)};
    std::vector<int> expected(16, 0);
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t c = 0; c < 4; ++c) {
            const double x = 0.5 + static_cast<double>(c);
            const double y = 3.5 - static_cast<double>(row);
            const bool part = x < 2.8 && y < 3.8 && !(x == 1.5 && y == 1.5);
            expected[row * 4 + c] = part || (x == 3.5 && y == 3.5) ? 1 : 0;
        }
    }
    EXPECT_EQ(Counts({rings}), expected);
}

TEST(CentreMask, TheWindowIsTheBoxClippedToTheRaster) {
    const struct {
        const char* name;
        std::vector<Ring> rings;
        PixelWindow window;
    } cases[] = {
        {"inside", {Box(1.2, 0.5, 2.9, 2.1)}, {1, 1, 2, 3}},
        {"over the north-east corner", {Box(2.5, 2.5, 9, 9)}, {2, 0, 2, 2}},
        {"around the raster", {Box(-5, -5, 9, 9)}, {0, 0, 4, 4}},
        {"east of it", {Box(5, 0, 6, 1)}, {0, 0, 0, 0}},
        {"far south of it", {Box(0, -1e300, 1, -1e299)}, {0, 0, 0, 0}},
        {"no finite corner", {{{NAN, 0}, {1, 1}, {0, 1}}}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelWindow window = WindowOfRings(c.rings, kGrid, 4, 4);
        EXPECT_EQ(window.columns, c.window.columns);
        EXPECT_EQ(window.rows, c.window.rows);
        if (c.window.columns > 0) {
            EXPECT_EQ(window.column, c.window.column);
            EXPECT_EQ(window.row, c.window.row);
        }
    }
}

TEST(StandFigures, MeansCountPixelsWithValuesAndHeightsAreWeightedByBasalArea) {
    const std::vector<StandPixel> pixels = {
        {100, 2, 500, 10, 20, 0},
        {300, 6, 700, 20, 30, kEdgeFlag},
        {200, 4, 600, NAN, 25, kFewPulsesFlag | kImplausibleFlag},  // no height: weighs nothing for HGM
        {0, 0, 0, NAN, NAN, kOpenLandFlag},                           // open land: counts in the means
        {NAN, NAN, NAN, NAN, NAN, 0},                                   // nodata
    };
    StandSums sums;
    for (const StandPixel& p : pixels) AddPixel(sums, p);
    constexpr double kCell = 400;  // 20 m cells: 0.04 ha
    const StandFigures f = FiguresOf(sums, 2500, kCell, true);
    EXPECT_DOUBLE_EQ(f.area_ha, 0.25);
    EXPECT_DOUBLE_EQ(f.mapped_ha, 4 * 0.04);
    EXPECT_DOUBLE_EQ(*f.open_land_ha, 0.04);
    EXPECT_DOUBLE_EQ(*f.flagged_ha, 2 * 0.04);
    EXPECT_DOUBLE_EQ(*f.vol, (100.0 + 300 + 200 + 0) / 4);
    EXPECT_DOUBLE_EQ(*f.g, (2.0 + 6 + 4 + 0) / 4);
    EXPECT_DOUBLE_EQ(*f.n, (500.0 + 700 + 600 + 0) / 4);
    EXPECT_DOUBLE_EQ(*f.hgm, (10.0 * 2 + 20 * 6) / (2 + 6));
    EXPECT_DOUBLE_EQ(*f.dgm, (20.0 * 2 + 30 * 6 + 25 * 4) / (2 + 6 + 4));
    EXPECT_DOUBLE_EQ(*f.total_vol_m3, (100.0 + 300 + 200) * 0.04);
    EXPECT_DOUBLE_EQ(*f.total_n, (500.0 + 700 + 600) * 0.04);

    // Without a quality layer the flagged areas are unknown, not 0.
    const StandFigures plain = FiguresOf(sums, 2500, kCell, false);
    EXPECT_FALSE(plain.open_land_ha.has_value());
    EXPECT_FALSE(plain.flagged_ha.has_value());

    // A stand without pixels (outside the maps, or all nodata) has an area and nothing else.
    StandSums nodata;
    AddPixel(nodata, pixels.back());
    for (const StandSums& empty : {StandSums{}, nodata}) {
        const StandFigures none = FiguresOf(empty, 1000, kCell, true);
        EXPECT_DOUBLE_EQ(none.area_ha, 0.1);
        EXPECT_EQ(none.mapped_ha, 0);
        EXPECT_EQ(none.open_land_ha, 0.0);
        for (const auto& figure : {none.vol, none.g, none.n, none.hgm, none.dgm, none.total_vol_m3, none.total_n}) {
            EXPECT_FALSE(figure.has_value());
        }
    }
}

}  // namespace
}  // namespace kuvo3
