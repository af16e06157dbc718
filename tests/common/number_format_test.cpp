#include "common/number_format.h"

#include <gtest/gtest.h>

namespace kuvo3 {
namespace {

struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

TEST(FormatNumber, WritesEveryDocumentedExample) {
    const FormatCase cases[] = {
        // "0": whole number, at least one digit.
        {7, "0", "7"}, {0, "0", "0"}, {-4, "0", "-4"}, {123456789, "0", "123456789"},
        // "0.0" and "0.00".
        {12.25, "0.0", "12.3"}, {56.75, "0.0", "56.8"}, {-3.5, "0.0", "-3.5"}, {0.5, "0.00", "0.50"},
        {9.125, "0.00", "9.13"}, {0.125, "0.00", "0.13"}, {2.675, "0.00", "2.68"},
        {2514123.456, "0.00", "2514123.46"}, {6855432.1, "0.00", "6855432.10"}, {0, "0.00", "0.00"},
        // "000": at least three digits.
        {7, "000", "007"}, {45, "000", "045"}, {224, "000", "224"}, {1234, "000", "1234"},
        {17, "000", "017"}, {-1, "000", "-001"}, {2.5, "000", "003"},
        // "#.0": no leading zero.
        {180.9986, "#.0", "181.0"}, {0.56, "#.0", ".6"}, {0.04, "#.0", ".0"}, {0, "#.0", ".0"},
        {0.25, "#.0", ".3"}, {0.96, "#.0", "1.0"}, {22.54029, "#.0", "22.5"}, {100, "#.0", "100.0"},
        {-0.25, "#.0", "-.3"},
        // "#": a value that rounds to zero gives nothing.
        {1753.649, "#", "1754"}, {0.4, "#", ""}, {0, "#", ""}, {-12.3, "#", "-12"}, {-7584.37, "#", "-7584"},
        {0.5, "#", "1"}, {-0.5, "#", "-1"},
        // Negative values that round to zero carry no sign.
        {-0.04, "#.0", ".0"}, {-0.4, "#", ""}, {-0.001, "0.00", "0.00"}, {-0.2, "0", "0"},
        // Carries across digits and very small or large magnitudes.
        {9.95, "0.0", "10.0"}, {99.996, "0.00", "100.00"}, {1e-300, "0.00", "0.00"}, {1e20, "0", "100000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected) << c.value << " with " << c.pattern;
    }
}

TEST(ShortestDecimal, WritesTheValueAsRead) {
    EXPECT_EQ(ShortestDecimal(7), "7");
    EXPECT_EQ(ShortestDecimal(2.5), "2.5");
    EXPECT_EQ(ShortestDecimal(-4), "-4");
    EXPECT_EQ(ShortestDecimal(2514123.456), "2514123.456");
}

}  // namespace
}  // namespace kuvo3
