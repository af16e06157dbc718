#pragma once

#include <cstddef>
#include <vector>

namespace kuvo3 {

// One pulse record of a tile file (100 bytes on disk, little-endian). Only the fields the
// system reads are kept; the elevations already carry the 0.18 offset once loaded.
struct RawPulse {
    double first_x = 0;
    double first_y = 0;
    float first_z = 0;
    float first_range = 0;
    double last_x = 0;
    double last_y = 0;
    float last_z = 0;
    float last_range = 0;
};

// The pulses of the loaded tile, in file order.
using RawPulses = std::vector<RawPulse>;

// The on-disk layout of a tile file.
inline constexpr std::size_t kTileCountBytes = 4;
inline constexpr std::size_t kRawPulseBytes = 100;
inline constexpr std::size_t kFirstEchoOffset = 44;
inline constexpr std::size_t kLastEchoOffset = 72;
// Within an echo block: X at 0, Y at 8, elevation at 16, distance value at 24.

}  // namespace kuvo3
