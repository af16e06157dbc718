#include "pulses/tile_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kuvo3 {
namespace {

const std::string kFolder = "c:\\data\\als2004\\repros\\bin\\";

struct TileNameCase {
    double x;
    double y;
    const char* file;  // nullptr: outside the grid
};

TEST(TileName, NamesTheTileThatHoldsThePoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const TileNameCase cases[] = {
        {2514350.5, 6855099.9, "003_000.bin"},
        {2514000.0, 6855000.0, "000_000.bin"},
        {2613999.9, 6954999.9, "999_999.bin"},
        {2518765.4, 6898765.4, "047_437.bin"},
        {2526789.0, 6855123.0, "127_001.bin"},
        // West and south edges belong to the tile, east and north edges to the neighbour.
        {2514100.0, 6855200.0, "001_002.bin"},
        {2514099.999, 6855199.999, "000_001.bin"},
        {2613900.0, 6954900.0, "999_999.bin"},
        // Outside the grid of columns and rows 0..999.
        {2513999.99, 6855000.0, nullptr},
        {2514000.0, 6854999.99, nullptr},
        {2614000.0, 6855000.0, nullptr},
        {2514000.0, 6955000.0, nullptr},
        {0.0, 0.0, nullptr},
        {nan, 6855000.0, nullptr},
        {2514000.0, nan, nullptr},
        {inf, 6855000.0, nullptr},
        {-inf, 6855000.0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " y=" << c.y);
        const auto name = TileName(c.x, c.y);
        if (c.file == nullptr) {
            EXPECT_FALSE(name.has_value()) << *name;
        } else {
            ASSERT_TRUE(name.has_value());
            EXPECT_EQ(*name, kFolder + c.file);
        }
    }
}

TEST(TileName, FloorsTowardsMinusInfinityBeforeTheGridTest) {
    // Half a metre west of the grid would truncate to column 0; floor gives column -1.
    EXPECT_FALSE(TileName(2513999.5, 6855050.0).has_value());
    EXPECT_FALSE(TileName(2514050.0, 6854999.5).has_value());
}

}  // namespace
}  // namespace kuvo3
