/*
 * Checks how text and numbers are written into messages. EscapeForMessage makes control characters
 * and broken UTF-8 visible, and MessageItem shows the same escapes but cuts the text to sixty
 * characters. MessageNumber favours short numbers of at most 15 significant digits, while
 * PlainDecimal keeps the digits needed to read back the same double and uses no exponent.
 */
#include "common/message_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kuvo3 {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct TextCase {
    // A std::string rather than a char pointer, as one input holds a zero byte, at which a C
    // string would end.
    std::string input;
    std::string expected;
};

// A valid UTF-8 sequence passes whole unless it encodes a control, and in an invalid one each byte
// is escaped by itself. After a bad lead byte, reading goes on at the very next byte, so C3
// followed by x gives one escape and a plain x.
TEST(EscapeForMessage, WritesControlsAndInvalidBytesAsHexEscapes) {
    const TextCase cases[] = {
        {"dem.bin", "dem.bin"},
        {"c:\\data\\dem.bin", "c:\\data\\dem.bin"},  // backslashes stay
        {"a\r\nb", "a\\x0D\\x0Ab"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {"\x7f", "\\x7F"},
        {"k\xC3\xA4rki", "k\xC3\xA4rki"},                 // valid two-byte UTF-8 stays
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},             // three bytes
        {"\xF0\x9F\x8C\xB2", "\xF0\x9F\x8C\xB2"},         // four bytes
        {"\xC2\x85", "\\xC2\\x85"},                       // a C1 control
        {"\xFF\xFE", "\\xFF\\xFE"},                       // never valid
        {"\xC3", "\\xC3"},                                // cut short at the end
        {"\xC3x", "\\xC3x"},                              // lead without continuation
        {"\xC0\xAF", "\\xC0\\xAF"},                       // overlong
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},              // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},     // beyond U+10FFFF
        {"\x80", "\\x80"},                                // a lone continuation byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeForMessage(c.input), c.expected) << c.input;
    }
}

// In the last case the carriage return is the 60th character, though its escape takes four, and
// the line feed, as the 61st, gives way to the ellipsis.
TEST(MessageItem, KeepsSixtyCharactersThenAnEllipsis) {
    const std::string sixty(60, 'a');
    const TextCase cases[] = {
        {"", ""},
        {sixty, sixty},
        {sixty + "b", sixty + kEllipsis},
        {std::string(1'000'000, 'x'), std::string(60, 'x') + kEllipsis},
        // Characters, not bytes: 60 two-byte letters fit; an escape counts as one.
        {Repeat("\xC3\xA4", 61), Repeat("\xC3\xA4", 60) + kEllipsis},
        {std::string(59, 'a') + "\r\n", std::string(59, 'a') + "\\x0D" + kEllipsis},
    };
    for (const auto& c : cases) {
        // The size is printed rather than the text, as one input is a million characters long.
        EXPECT_EQ(MessageItem(c.input), c.expected) << c.input.size() << " bytes";
    }
    EXPECT_EQ(QuotedMessageItem("d.bin\r\n"), "\"d.bin\\x0D\\x0A\"");
}

struct NumberCase {
    double value;
    const char* expected;
};

// In these cases 1e-15 and 1e20 are still written plainly, while 1.5e-16 and 1e21 take an
// exponent. Digits past the fifteenth are rounded off and, before the decimal point, replaced by
// zeros: 123456789012345678 ends in 346000.
TEST(MessageNumber, AtMostFifteenDigitsAndPlainInTheUsualRange) {
    const NumberCase cases[] = {
        {7, "7"}, {-4, "-4"}, {0.0, "0"}, {-0.0, "0"}, {100000, "100000"}, {200000, "200000"},
        {0.00001, "0.00001"}, {123456789012, "123456789012"}, {2500000.5, "2500000.5"},
        {2514123.456, "2514123.456"}, {0.1 + 0.2, "0.3"},                       // 17 digits cut to 15
        {1.0 / 3.0, "0.333333333333333"}, {123456789012345678.0, "123456789012346000"},
        {999999999999999.9, "1000000000000000"},                                // rounding carries
        {1e20, "100000000000000000000"}, {1e21, "1e+21"}, {1e308, "1e+308"},
        {-1.7976931348623157e308, "-1.79769313486232e+308"}, {1e-15, "0.000000000000001"},
        {1.5e-16, "1.5e-16"}, {5e-324, "5e-324"}, {1.0 / 3.0 * 1e-300, "3.33333333333333e-301"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageNumber(c.value), c.expected) << c.expected;
    }
}

TEST(MessageNumber, ReadsBackWithinFifteenDigits) {
    for (double v : {0.1, 2514000.123456789, 6855432.1, -17.25, 1e-7, 3.0e15}) {
        const double back = std::stod(MessageNumber(v));
        // Rounding to 15 digits moves a value by at most 5e-15 of itself, so 1e-14 leaves some
        // room for reading it back.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

// 0.1 + 0.2 keeps all 17 digits here, where MessageNumber gives 0.3, because fewer would read back
// as a different double.
TEST(PlainDecimal, ShortestRoundTripWithoutExponent) {
    const NumberCase cases[] = {
        {7, "7"}, {100000, "100000"}, {200000, "200000"}, {0.00001, "0.00001"}, {123456789012, "123456789012"},
        {2500000.5, "2500000.5"}, {-0.0, "0"}, {-3, "-3"}, {224, "224"}, {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlainDecimal(c.value), c.expected) << c.expected;
    }
    const std::string huge = PlainDecimal(1e308);
    // 1e308 is a 1 with 308 digits after it, which makes 309 characters without a point or sign.
    EXPECT_EQ(huge.size(), 309U);
    EXPECT_EQ(huge.find('e'), std::string::npos);
}

}  // namespace
}  // namespace kuvo3
