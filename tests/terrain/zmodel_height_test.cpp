#include "terrain/zmodel_height.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/rounding.h"
#include "support/recording_ui.h"
#include "terrain/terrain_fixtures.h"

namespace kuvo3 {
namespace {

using testing::MakeNumberedModel;
using testing::RecordingUi;

// The model of the worked example: origin (10, 20), cells of 2, 5 columns, 4 rows.
TerrainModel ExampleModel() { return MakeNumberedModel(10, 20, 2, 5, 4); }

struct LookupCase {
    double x;
    double y;
    int column;  // -1: outside the grid
    int row;
};

void ExpectLookup(const TerrainModel& model, const LookupCase& c) {
    SCOPED_TRACE(::testing::Message() << "x=" << c.x << " y=" << c.y);
    RecordingUi ui;
    const double height = ZmodelHeight(model, c.x, c.y, ui);
    if (c.column < 0) {
        EXPECT_EQ(height, 0.0);
        EXPECT_EQ(ui.events, std::vector<std::string>{"message:Point falls outside Zmodel!"});
    } else {
        EXPECT_EQ(height, static_cast<double>(model.grid.at(c.column, c.row)));
        EXPECT_TRUE(ui.events.empty());
    }
}

TEST(ZmodelHeight, FollowsTheWorkedExample) {
    const TerrainModel model = ExampleModel();
    const LookupCase cases[] = {
        {13.0, 23.1, 2, 2},   {11.0, 20.0, 0, 0},  {15.0, 20.5, 2, 1}, {9.0, 19.0, 0, 0},
        {12.0, 18.1, 1, 0},   {14.0, 26.0, 2, 3},  {14.0, 26.5, -1, 0}, {19.5, 21.0, -1, 0},
        {8.9, 21.0, -1, 0},   {12.0, 18.0, -1, 0},
    };
    for (const auto& c : cases) ExpectLookup(model, c);
}

TEST(ZmodelHeight, SendsAPointOnAColumnBorderToTheEvenColumn) {
    const TerrainModel model = MakeNumberedModel(0, 0, 1, 6, 1);
    // Quotients 0.5, 1.5, 2.5, 3.5, 4.5 and -0.5.
    const LookupCase cases[] = {
        {0.5, -0.5, 0, 0}, {1.5, -0.5, 2, 0}, {2.5, -0.5, 2, 0}, {3.5, -0.5, 4, 0}, {4.5, -0.5, 4, 0},
        {-0.5, -0.5, 0, 0}, {5.5, -0.5, -1, 0}, {-0.51, -0.5, -1, 0}, {5.49, -0.5, 5, 0},
    };
    for (const auto& c : cases) ExpectLookup(model, c);
}

TEST(ZmodelHeight, EndsEachRowAtItsUpperBorder) {
    const TerrainModel model = ExampleModel();
    const LookupCase cases[] = {
        {10, 20.0, 0, 0},   // y_origin itself is row 0
        {10, 18.01, 0, 0},  // less than one cell below y_origin
        {10, 18.0, -1, 0},  // exactly one cell below: outside
        {10, 24.0, 0, 2},   // y_origin + 2 x cell_size belongs to row 2
        {10, 24.01, 0, 3},  // just above it is row 3
        {10, 26.0, 0, 3},   // the last row's upper border
        {10, 26.01, -1, 0},
    };
    for (const auto& c : cases) ExpectLookup(model, c);
}

TEST(ZmodelHeight, ReturnsTheSingleValueWidenedExactly) {
    const float value = static_cast<float>(1.0 + 0.18);
    const TerrainModel model = testing::MakeModel(0, 0, 1, 1, 1, [&](std::int32_t, std::int32_t) { return value; });
    RecordingUi ui;
    const double height = ZmodelHeight(model, 0, 0, ui);
    EXPECT_EQ(height, static_cast<double>(value));
    EXPECT_NE(height, 1.18);
}

TEST(ZmodelHeight, ShowsTheMessageForEveryOutsidePoint) {
    const TerrainModel model = ExampleModel();
    RecordingUi ui;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ZmodelHeight(model, 1000, 1000, ui), 0.0);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>(10, "Point falls outside Zmodel!"));
}

TEST(ZmodelHeight, TreatsIndicesBeyondSixteenBitsAsOutside) {
    // A grid wider than the 16-bit index range: a column past 32767 must not wrap round.
    const TerrainModel wide = MakeNumberedModel(0, 0, 1, 40000, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const LookupCase cases[] = {
        {32767, -0.5, 32767, 0},
        {32767.4, -0.5, 32767, 0},
        {32767.5, -0.5, -1, 0},  // rounds to 32768
        {32768, -0.5, -1, 0},
        {35000, -0.5, -1, 0},
        {65536 + 3, -0.5, -1, 0},  // would wrap to column 3
        {-32768.5, -0.5, -1, 0},   // rounds to -32768: fits, but below column 0
        {3, 65536 - 0.5, -1, 0},   // row quotient beyond the range
        {nan, -0.5, -1, 0},
        {3, nan, -1, 0},
        {inf, -0.5, -1, 0},
        {-inf, -0.5, -1, 0},
    };
    for (const auto& c : cases) ExpectLookup(wide, c);
}

// The lookup written straight from its definition, with the library's rounding and floor.
std::optional<double> ReferenceHeight(const TerrainModel& model, double x, double y) {
    const TerrainHeader& h = model.header;
    const auto c = ToInt16HalfEven((x - h.x_origin) / h.cell_size);
    const auto r = ToInt16HalfEven(-std::floor((h.y_origin - y) / h.cell_size));
    if (c && r && *c <= h.ncols - 1 && *c >= 0 && *r >= 0 && *r <= h.nrows - 1) {
        return static_cast<double>(model.grid.at(*c, *r));
    }
    return std::nullopt;
}

TEST(ZmodelHeight, AgreesWithTheDefinitionNearEveryBorder) {
    // Grids as wide and as tall as the 16-bit index range, so the range limits are reachable too.
    const TerrainModel wide = MakeNumberedModel(-3, 7, 0.5, 32770, 2);
    const TerrainModel tall = MakeNumberedModel(-3, 7, 0.5, 2, 32770);
    std::vector<double> quotients = {-32769, -32768.5, -32768, -32767.5, -32767, -1.5, -1, -0.5, 0, 0.5, 1,
                                     1.5,    2.5,      3,      32766.5,  32767,  32767.5, 32768, 32768.5, 32769};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(-33000, 33000);
    for (int i = 0; i < 2000; ++i) quotients.push_back(spread(random));
    std::vector<double> near;
    for (double q : quotients) {
        near.push_back(q);
        near.push_back(std::nextafter(q, -1e9));
        near.push_back(std::nextafter(q, 1e9));
    }
    const auto check = [](const TerrainModel& model, double x, double y) {
        RecordingUi ui;
        const double height = ZmodelHeight(model, x, y, ui);
        const auto expected = ReferenceHeight(model, x, y);
        EXPECT_EQ(height, expected.value_or(0.0));
        EXPECT_EQ(ui.Messages().size(), expected ? 0U : 1U);
    };
    for (double q : near) {
        SCOPED_TRACE(::testing::Message() << "q=" << q);
        check(wide, -3 + q * 0.5, 7.25);  // q drives the column
        check(tall, -2.5, 7 - q * 0.5);   // q drives the row
    }
}

TEST(ZmodelInnerBox, HoldsOnlyPointsThatLieInACellNearEveryEdge) {
    // Points on, and a few units in the last place either side of, half-cell steps across
    // and beyond each model, for cell sizes and origins of every kind that gets a box.
    const TerrainModel models[] = {
        MakeNumberedModel(10, 20, 2, 5, 4),
        MakeNumberedModel(2514000, 6955000, 1, 40, 30),
        MakeNumberedModel(-3.3, 7.7, 0.001, 2, 3),
        MakeNumberedModel(2514000.125, 6855000.375, 0.1, 32000, 2),
        MakeNumberedModel(-1e9, 1e9, 1e6, 2, 2),
    };
    for (const TerrainModel& model : models) {
        const TerrainHeader& h = model.header;
        const ZmodelInnerBox box = InnerBoxOf(h);
        ASSERT_LE(box.x_low, box.x_high);
        std::vector<double> xs;
        std::vector<double> ys;
        for (double k = -2; k <= 3; k += 0.25) {
            for (const double base : {h.x_origin + k * h.cell_size, h.x_origin + (h.ncols - 1 + k) * h.cell_size}) {
                xs.insert(xs.end(), {base, std::nextafter(base, -HUGE_VAL), std::nextafter(std::nextafter(base, HUGE_VAL), HUGE_VAL)});
            }
            for (const double base : {h.y_origin + k * h.cell_size, h.y_origin + (h.nrows - 1 + k) * h.cell_size}) {
                ys.insert(ys.end(), {base, std::nextafter(base, -HUGE_VAL), std::nextafter(std::nextafter(base, HUGE_VAL), HUGE_VAL)});
            }
        }
        std::size_t inside = 0;
        for (const double x : xs) {
            for (const double y : ys) {
                if (!box.Holds(x, y)) continue;
                ++inside;
                ASSERT_TRUE(ZmodelCellHolds(model, x, y)) << "x=" << x << " y=" << y;
            }
        }
        EXPECT_GT(inside, 0U);
    }
}

TEST(ZmodelInnerBox, IsEmptyWhereTheHeaderLeavesRoundingInDoubt) {
    const TerrainModel models[] = {
        MakeNumberedModel(10, 20, 2, 1, 4),           // a single column
        MakeNumberedModel(10, 20, 1e-4, 5, 4),        // a tiny cell
        MakeNumberedModel(1e12, 20, 2, 5, 4),         // a remote origin
        MakeNumberedModel(10, 20, 2, 40000, 2),       // beyond the 16-bit index range
    };
    for (const TerrainModel& model : models) {
        const ZmodelInnerBox box = InnerBoxOf(model.header);
        EXPECT_FALSE(box.Holds(model.header.x_origin, model.header.y_origin));
        EXPECT_FALSE(box.Holds(0, 0));
    }
    TerrainHeader fractional = MakeNumberedModel(10, 20, 2, 5, 4).header;
    fractional.ncols = 4.5;
    EXPECT_FALSE(InnerBoxOf(fractional).Holds(14, 22));
}

TEST(ZmodelHeight, WithoutAModelEveryPointIsOutside) {
    const TerrainModel none;
    RecordingUi ui;
    EXPECT_EQ(ZmodelHeight(none, 0, 0, ui), 0.0);
    EXPECT_EQ(ZmodelHeight(none, 5, -3, ui), 0.0);
    EXPECT_EQ(ui.Messages().size(), 2U);
}

}  // namespace
}  // namespace kuvo3
