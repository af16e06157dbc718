#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace kuvo3 {

// Nearest whole number, halves to the even neighbour (0.5 -> 0, 1.5 -> 2, 2.5 -> 2).
inline double RoundHalfEven(double value) { return std::nearbyint(value); }

// A value converted to a 32-bit signed integer the way the system converts:
// nearest, halves to even. Nothing when the result does not fit or the value is not a number.
inline std::optional<std::int32_t> ToInt32HalfEven(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// The same for the 16-bit indices of the terrain lookup.
inline std::optional<std::int16_t> ToInt16HalfEven(double value) {
    const double rounded = RoundHalfEven(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

// A sum or difference formed in double and stored back as single.
inline float ToSingle(double value) { return static_cast<float>(value); }

}  // namespace kuvo3
