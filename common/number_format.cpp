/*
 * Formats doubles either by a digit pattern or as their shortest text. For a pattern, the value
 * becomes a string of digits scaled by its decimals, rounding is done on those characters rather
 * than in binary arithmetic, and the point, padding and sign are added last.
 */
#include "common/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kuvo3 {
namespace {

struct PatternShape {
    int min_integer_digits = 0;
    int decimals = 0;
};

PatternShape ShapeOf(std::string_view pattern) {
    PatternShape shape;
    const auto point = pattern.find('.');
    const std::string_view integer_part = pattern.substr(0, point);
    for (char c : integer_part) {
        if (c == '0') ++shape.min_integer_digits;
    }
    // Without a point the integer part is the whole pattern and `decimals` stays 0.
    if (point != std::string_view::npos) shape.decimals = static_cast<int>(pattern.size() - point - 1);
    return shape;
}

// The magnitude of `value` rounded to `decimals` decimals, as the decimal digits of
// magnitude * 10^decimals without leading zeros ("" for zero).
std::string RoundedDigits(double magnitude, int decimals) {
    constexpr int kSignificant = 15;
    std::array<char, 40> buffer{};
    // Printing 15 significant digits first turns 2.675, stored slightly below that value, back
    // into 2.67500000000000, so the half is seen as one.
    std::snprintf(buffer.data(), buffer.size(), "%.*e", kSignificant - 1, magnitude);
    // buffer: d.dddddddddddddde[+-]XX
    std::string digits;
    digits.reserve(kSignificant);
    const char* p = buffer.data();
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits.push_back(*p);
    }
    const int exponent = std::atoi(p + 1);
    // For 2.675 with two decimals this is 0 + 1 + 2 = 3: "267" stays, and the following '5' raises
    // it to "268".
    const int keep = exponent + 1 + decimals;  // digits of `digits` that stay

    // Below a tenth of the last unit the result is zero. With `keep` at 0 the first digit still
    // decides: 0.006 at two decimals gives "1", that is 0.01.
    if (keep < 0) return "";
    std::string kept;
    if (keep >= kSignificant) {
        kept = digits + std::string(static_cast<std::size_t>(keep - kSignificant), '0');
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        if (digits[static_cast<std::size_t>(keep)] >= '5') {
            // Half or more of the last kept unit: away from zero.
            int i = static_cast<int>(kept.size()) - 1;
            for (; i >= 0; --i) {
                char& d = kept[static_cast<std::size_t>(i)];
                if (d == '9') {
                    d = '0';
                } else {
                    ++d;
                    break;
                }
            }
            // The carry ran past the front, or nothing was kept: "999" became "000" and now
            // "1000".
            if (i < 0) kept.insert(kept.begin(), '1');
        }
    }
    const auto first = kept.find_first_not_of('0');
    return first == std::string::npos ? std::string() : kept.substr(first);
}

}  // namespace

std::string FormatNumber(double value, std::string_view pattern) {
    const PatternShape shape = ShapeOf(pattern);
    if (!std::isfinite(value)) return std::string();

    const std::string digits = RoundedDigits(std::fabs(value), shape.decimals);
    const auto decimals = static_cast<std::size_t>(shape.decimals);

    std::string integer_part;
    std::string fraction_part;
    if (digits.size() > decimals) {
        integer_part = digits.substr(0, digits.size() - decimals);
        fraction_part = digits.substr(digits.size() - decimals);
    } else {
        // Too few digits to reach the point: "5" with two decimals becomes "05".
        fraction_part = std::string(decimals - digits.size(), '0') + digits;
    }
    const auto min_integer = static_cast<std::size_t>(shape.min_integer_digits);
    if (integer_part.size() < min_integer) {
        integer_part.insert(0, min_integer - integer_part.size(), '0');
    }

    std::string text;
    // Empty digits mean the value rounded to zero, which takes no sign.
    if (value < 0 && !digits.empty()) text.push_back('-');
    text += integer_part;
    if (decimals > 0) {
        text.push_back('.');
        text += fraction_part;
    }
    return text;
}

std::string ShortestDecimal(double value) {
    std::array<char, 64> buffer{};
    // Without a format argument std::to_chars picks the shorter notation, so 100000 comes out as
    // 1e+05.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace kuvo3
