#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kuvo3::sample {

// The cases of the echo selection by d = last range - first range (in single precision).
enum class EchoCase : std::size_t {
    FarBefore,      // d < -40: first echo replaced by the last
    LateFirst,      // -40 <= d <= -3: first echo kept without a height
    Near,           // |d| < 3: first echo replaced by the last
    Separate,       // 3 <= d < 40: first echo kept with its own height
    AtForty,        // d = 40: first echo kept without a height
    FarAfter,       // d > 40: first echo replaced by the last
};
inline constexpr std::size_t kEchoCaseCount = 6;

inline EchoCase EchoCaseOf(float first_range, float last_range) {
    const float d = static_cast<float>(static_cast<double>(last_range) - static_cast<double>(first_range));
    if (d < -40.0f) return EchoCase::FarBefore;
    if (d <= -3.0f) return EchoCase::LateFirst;
    if (d < 3.0f) return EchoCase::Near;
    if (d < 40.0f) return EchoCase::Separate;
    if (d == 40.0f) return EchoCase::AtForty;
    return EchoCase::FarAfter;
}

inline constexpr std::array<std::string_view, kEchoCaseCount> kEchoCaseNames = {
    "d<-40", "-40<=d<=-3", "|d|<3", "3<=d<40", "d=40", "d>40"};

}  // namespace kuvo3::sample
