#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/little_endian.h"
#include "common/rounding.h"
#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

inline std::int32_t ReadInt32(const unsigned char* at) {
    return std::bit_cast<std::int32_t>(ReadLittleEndian<std::uint32_t>(at));
}

// One 100-byte record of a tile file, with the elevation offset added to both echoes
// (each sum formed in double and stored as single).
inline RawPulse DecodeRawPulse(const unsigned char* record) {
    constexpr std::size_t kEchoX = 0;
    constexpr std::size_t kEchoY = 8;
    constexpr std::size_t kEchoZ = 16;
    constexpr std::size_t kEchoRange = 24;
    const auto single = [](const unsigned char* at) { return std::bit_cast<float>(ReadLittleEndian<std::uint32_t>(at)); };
    const auto dbl = [](const unsigned char* at) { return std::bit_cast<double>(ReadLittleEndian<std::uint64_t>(at)); };
    const auto raise = [](float z) { return ToSingle(static_cast<double>(z) + kElevationOffset); };
    const unsigned char* first = record + kFirstEchoOffset;
    const unsigned char* last = record + kLastEchoOffset;
    RawPulse pulse;
    pulse.first_x = dbl(first + kEchoX);
    pulse.first_y = dbl(first + kEchoY);
    pulse.first_z = raise(single(first + kEchoZ));
    pulse.first_range = single(first + kEchoRange);
    pulse.last_x = dbl(last + kEchoX);
    pulse.last_y = dbl(last + kEchoY);
    pulse.last_z = raise(single(last + kEchoZ));
    pulse.last_range = single(last + kEchoRange);
    return pulse;
}

}  // namespace kuvo3
