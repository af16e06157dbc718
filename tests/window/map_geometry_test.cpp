#include "app/window/map_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/window/hillshade.h"

namespace kuvo3::window {
namespace {

TerrainModel Model(std::int32_t ncols, std::int32_t nrows, double x_origin, double y_origin, double cell,
                   const std::function<float(std::int32_t, std::int32_t)>& height) {
    TerrainModel model;
    model.header.ncols = ncols;
    model.header.nrows = nrows;
    model.header.x_origin = x_origin;
    model.header.y_origin = y_origin;
    model.header.cell_size = cell;
    model.grid.ncols = ncols;
    model.grid.nrows = nrows;
    for (std::int32_t r = 0; r < nrows; ++r) {
        for (std::int32_t c = 0; c < ncols; ++c) model.grid.cells.push_back(height(c, r));
    }
    return model;
}

TEST(MapGeometryTest, TerrainExtentIsTheAreaThatTheHeightLookupAnswers) {
    // Origin (10, 20), cell 2, 5 x 4 cells: columns are centred on 10, 12, ... 18, rows end
    // at 20, 22, 24, 26, so the lookup answers x from 9 to 19 and y above 18 up to 26.
    const auto extent = TerrainExtent(Model(5, 4, 10, 20, 2, [](auto, auto) { return 0.0f; }));
    ASSERT_TRUE(extent);
    EXPECT_DOUBLE_EQ(extent->x_min, 9);
    EXPECT_DOUBLE_EQ(extent->x_max, 19);
    EXPECT_DOUBLE_EQ(extent->y_min, 18);
    EXPECT_DOUBLE_EQ(extent->y_max, 26);
    EXPECT_FALSE(TerrainExtent(TerrainModel{}));
}

TEST(MapGeometryTest, PlotsExtentHoldsEveryCircleWithAMargin) {
    EXPECT_FALSE(PlotsExtent({}));
    const auto one = PlotsExtent({QPointF(100, 200)});
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->x_min, 100 - kPlotRadius - 20);
    EXPECT_DOUBLE_EQ(one->y_max, 200 + kPlotRadius + 20);
    // A kilometre wide: the margin grows to a tenth of it.
    const auto wide = PlotsExtent({QPointF(0, 0), QPointF(1000, 300)});
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(wide->x_min, -kPlotRadius - 100);
    EXPECT_DOUBLE_EQ(wide->x_max, 1000 + kPlotRadius + 100);
    EXPECT_DOUBLE_EQ(wide->y_min, -kPlotRadius - 100);
}

TEST(MapGeometryTest, TransformFitsTheExtentNorthUpAndCentred) {
    // 200 x 100 map units into 300 x 300 pixels at (10, 20): 1.5 pixels per unit, the map
    // 150 pixels high and centred vertically (75 pixels above and below).
    const MapTransform transform({1000, 5000, 1200, 5100}, QRectF(10, 20, 300, 300));
    EXPECT_DOUBLE_EQ(transform.PixelsPerUnit(), 1.5);
    const struct {
        double x, y, px, py;
    } cases[] = {
        {1000, 5100, 10, 95},    // north-west corner
        {1200, 5000, 310, 245},  // south-east corner
        {1100, 5050, 160, 170},  // centre of the map, centre of the target
        {1000, 5000, 10, 245},   // south is down
    };
    for (const auto& c : cases) {
        const QPointF pixel = transform.ToPixel(c.x, c.y);
        EXPECT_DOUBLE_EQ(pixel.x(), c.px) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(pixel.y(), c.py) << c.x << ", " << c.y;
        const QPointF back = transform.ToMap(pixel);
        EXPECT_NEAR(back.x(), c.x, 1e-9);
        EXPECT_NEAR(back.y(), c.y, 1e-9);
    }
}

TEST(MapGeometryTest, ScaleBarIsOneTwoOrFiveTimesAPowerOfTen) {
    const struct {
        double longest, expected;
    } cases[] = {
        {1, 1}, {0.99, 0.5}, {1.99, 1}, {2, 2}, {4.99, 2}, {5, 5}, {9.99, 5},
        {10, 10}, {99, 50}, {100, 100}, {250, 200}, {1e-3, 1e-3}, {7300, 5000},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ScaleBarLength(c.longest), c.expected) << c.longest;
}

TEST(MapGeometryTest, ValueRangeSkipsMissingAndNonFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(ValueRange({}));
    EXPECT_FALSE(ValueRange({std::nullopt, nan}));
    const auto range = ValueRange({std::nullopt, 4.5, nan, -2.0, 181.0, std::nullopt});
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, -2.0);
    EXPECT_EQ(range->second, 181.0);
}

TEST(MapGeometryTest, RampRunsFromDarkBlueToYellowAndClampsOutside) {
    EXPECT_EQ(RampColour(0, 0, 10), QColor(68, 1, 84));
    EXPECT_EQ(RampColour(10, 0, 10), QColor(253, 231, 37));
    EXPECT_EQ(RampColour(-5, 0, 10), RampColour(0, 0, 10));
    EXPECT_EQ(RampColour(50, 0, 10), RampColour(10, 0, 10));
    EXPECT_EQ(RampColour(5, 0, 10), QColor(33, 145, 140)) << "the middle stop";
    EXPECT_EQ(RampColour(3, 3, 3), RampColour(5, 0, 10)) << "an empty range takes the middle";
    // Brightness grows along the ramp.
    EXPECT_LT(RampColour(2, 0, 10).lightness(), RampColour(8, 0, 10).lightness());
}

TEST(HillshadeTest, SlopesFacingTheLightAreBrighterAndNorthIsUp) {
    const auto flat = ShadeTerrain(Model(6, 4, 0, 0, 1, [](auto, auto) { return 5.0f; }));
    ASSERT_FALSE(flat.image.isNull());
    EXPECT_EQ(flat.image.size(), QSize(6, 4));
    const int flat_grey = qGray(flat.image.pixel(2, 2));

    // Rising to the east and falling to the north faces the north-west light.
    const auto lit = ShadeTerrain(Model(6, 4, 0, 0, 1, [](auto c, auto r) { return static_cast<float>(c - r); }));
    const auto dark = ShadeTerrain(Model(6, 4, 0, 0, 1, [](auto c, auto r) { return static_cast<float>(r - c); }));
    EXPECT_GT(qGray(lit.image.pixel(2, 2)), flat_grey);
    EXPECT_LT(qGray(dark.image.pixel(2, 2)), flat_grey);

    // A ridge along the northernmost grid row (the last one) shows in the image's top rows.
    const auto ridge = ShadeTerrain(Model(6, 8, 0, 0, 1, [](auto, auto r) { return r >= 6 ? 50.0f : 0.0f; }));
    EXPECT_NE(qGray(ridge.image.pixel(3, 1)), flat_grey);
    EXPECT_EQ(qGray(ridge.image.pixel(3, 6)), flat_grey);
}

TEST(HillshadeTest, LargeGridsAreSampledToTheLongestSide) {
    const auto model = Model(5000, 3, 100, 200, 2, [](auto, auto) { return 0.0f; });
    const auto shade = ShadeTerrain(model, 2048);
    EXPECT_EQ(shade.step, 3);
    EXPECT_EQ(shade.image.size(), QSize(1667, 1));
    // The image covers the grid from its west edge and north edge, a sample per 3 cells.
    const auto extent = TerrainExtent(model);
    EXPECT_DOUBLE_EQ(shade.extent.x_min, extent->x_min);
    EXPECT_DOUBLE_EQ(shade.extent.y_max, extent->y_max);
    EXPECT_DOUBLE_EQ(shade.extent.width(), 1667.0 * 3 * 2);
    EXPECT_TRUE(ShadeTerrain(TerrainModel{}).image.isNull());
}

}  // namespace
}  // namespace kuvo3::window
