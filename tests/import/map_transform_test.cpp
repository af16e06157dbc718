/*
 * Tests how input coordinates reach the survey's map and whether they then fall inside its tile
 * grid. A transform is made either by reprojecting between two systems or by a plain shift; it
 * changes arrays of X and Y in place and describes itself as text. A shift can be added on top of
 * a reprojection and then works on its result. The grid tests come after that: one fixes which
 * edges belong to the grid, the other finds the shift that would bring an extent into it.
 */
#include "import/map_transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "import/tile_grid_extent.h"

namespace kuvo3::import {
namespace {

TEST(MapTransformTest, ReprojectsLongitudeAndLatitudeToThePublishedUtmCoordinates) {
    // 12 E, 55 N in UTM zone 32 (WGS 84) is 691875.63 E, 6098907.83 N, the example of
    // PROJ's own documentation. X is the longitude whatever the system's axis order.
    const auto transform = MapTransform::Reproject("EPSG:4326:EPSG:32632");
    ASSERT_TRUE(transform.ok()) << transform.error();
    std::array<double, 1> x = {12.0};
    std::array<double, 1> y = {55.0};
    transform->Apply(x, y);
    EXPECT_NEAR(x[0], 691875.63, 0.005);
    EXPECT_NEAR(y[0], 6098907.83, 0.005);
    EXPECT_EQ(transform->Describe(), "reproject EPSG:4326:EPSG:32632");
    EXPECT_FALSE(transform->is_shift());

    // A shift after it adds to the reprojected coordinates, and an infinite point stays so.
    const MapTransform shifted = transform->WithShift(1000, -2000.5);
    // Latitude 95 lies beyond the pole and can't be projected, so that point becomes infinite, and
    // adding a shift leaves it so. The good point in the same call must not suffer from it.
    std::array<double, 2> sx = {12.0, 0.0};
    std::array<double, 2> sy = {55.0, 95.0};
    shifted.Apply(sx, sy);
    EXPECT_NEAR(sx[0], 691875.63 + 1000, 0.005);
    EXPECT_NEAR(sy[0], 6098907.83 - 2000.5, 0.005);
    EXPECT_TRUE(std::isinf(sx[1]) && std::isinf(sy[1]));
    EXPECT_EQ(shifted.Describe(), "reproject EPSG:4326:EPSG:32632, then shift 1000,-2000.5");
    EXPECT_EQ(shifted.target_crs(), "EPSG:32632");
}

TEST(MapTransformTest, RefusesSpecificationsItCannotUse) {
    // In order: no target system, a target without its code, a well-formed code that does not
    // exist, and nothing at all.
    for (const char* spec : {"EPSG:3067", "EPSG:3067:EPSG", "EPSG:999999:EPSG:2392", ""}) {
        SCOPED_TRACE(spec);
        const auto transform = MapTransform::Reproject(spec);
        ASSERT_FALSE(transform.ok());
        EXPECT_FALSE(transform.error().empty());
    }
}

TEST(MapTransformTest, AShiftAddsToEveryPointAndReadsOnlyTwoNumbers) {
    const auto shift = ParseShift("1630022,-6227040.5");
    ASSERT_TRUE(shift.has_value());
    std::array<double, 2> x = {1.0, -2.5};
    std::array<double, 2> y = {0.0, 10.0};
    shift->Apply(x, y);
    // All these values are whole or half numbers, which a double holds exactly, so the sums can be
    // compared without a tolerance: -2.5 + 1630022 = 1630019.5.
    EXPECT_EQ(x[0], 1630023.0);
    EXPECT_EQ(x[1], 1630019.5);
    EXPECT_EQ(y[0], -6227040.5);
    EXPECT_EQ(y[1], -6227030.5);
    EXPECT_EQ(shift->Describe(), "shift 1630022,-6227040.5");
    // One number, three numbers, no numbers, a missing first number and the wrong separator.
    for (const char* bad : {"1630022", "1,2,3", "a,b", ",5", "1;2"}) EXPECT_FALSE(ParseShift(bad).has_value()) << bad;
}

TEST(TileGridExtentTest, TheGridTakesTheWestAndSouthEdgesButNotTheEastAndNorth) {
    struct Case {
        double x;
        double y;
        bool inside;
    };
    // The grid covers 2514000 up to but not including 2614000 in X, and 6855000 up to but not
    // including 6955000 in Y. nextafter gives the nearest double beside an edge, so a check off by
    // the least step fails. Any comparison with NaN is false, so the check must ask whether a
    // point is inside, not whether it is outside.
    for (const Case c : {Case{2514000, 6855000, true}, Case{std::nextafter(2514000.0, 0.0), 6855000, false},
                         Case{2514000, std::nextafter(6855000.0, 0.0), false},
                         Case{std::nextafter(2614000.0, 0.0), std::nextafter(6955000.0, 0.0), true},
                         Case{2614000, 6900000, false}, Case{2600000, 6955000, false},
                         Case{INFINITY, 6900000, false}, Case{NAN, 6900000, false}}) {
        EXPECT_EQ(InsideTileGrid(c.x, c.y), c.inside) << c.x << " " << c.y;
    }
}

// An extent is given as minimum X, minimum Y, maximum X, maximum Y. The shift is rounded up to
// whole kilometres so that the west edge is not crossed: 2514000 - 884000.5 = 1629999.5 becomes
// 1630000. Data already inside gets 0,0, which is not the same as no answer.
TEST(TileGridExtentTest, SuggestsWholeKilometresOrNothingForDataLargerThanTheGrid) {
    const auto shift = ShiftIntoGrid(Extent{884000.5, 628000, 885000, 629000});
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(shift->first, 1630000);
    EXPECT_EQ(shift->second, 6227000);
    const auto none = ShiftIntoGrid(Extent{2520000, 6860000, 2530000, 6870000});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->first, 0);
    EXPECT_EQ(none->second, 0);
    const auto east = ShiftIntoGrid(Extent{2700000.25, 6860000, 2700500, 6860500});
    ASSERT_TRUE(east.has_value());
    EXPECT_EQ(east->first, -186000);  // lands at 2514000.25
    // 150 km wide, while the grid is 100 km, so no shift can make it fit.
    EXPECT_FALSE(ShiftIntoGrid(Extent{0, 0, 150000, 10}).has_value());
}

}  // namespace
}  // namespace kuvo3::import
