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

// A little-endian single and double of a record.
inline float ReadSingle(const unsigned char* at) { return std::bit_cast<float>(ReadLittleEndian<std::uint32_t>(at)); }
inline double ReadDouble(const unsigned char* at) { return std::bit_cast<double>(ReadLittleEndian<std::uint64_t>(at)); }

// An echo's elevation as loaded: the stored value plus the elevation offset, the sum
// formed in double and stored as single.
inline float RaiseElevation(float z) { return ToSingle(static_cast<double>(z) + kElevationOffset); }

// Within an echo block of a record: X at 0, Y at 8, elevation at 16, distance value at 24.
inline constexpr std::size_t kEchoX = 0;
inline constexpr std::size_t kEchoY = 8;
inline constexpr std::size_t kEchoZ = 16;
inline constexpr std::size_t kEchoRange = 24;

// One 100-byte record of a tile file, with the elevation offset added to both echoes.
inline RawPulse DecodeRawPulse(const unsigned char* record) {
    const unsigned char* first = record + kFirstEchoOffset;
    const unsigned char* last = record + kLastEchoOffset;
    RawPulse pulse;
    pulse.first_x = ReadDouble(first + kEchoX);
    pulse.first_y = ReadDouble(first + kEchoY);
    pulse.first_z = RaiseElevation(ReadSingle(first + kEchoZ));
    pulse.first_range = ReadSingle(first + kEchoRange);
    pulse.last_x = ReadDouble(last + kEchoX);
    pulse.last_y = ReadDouble(last + kEchoY);
    pulse.last_z = RaiseElevation(ReadSingle(last + kEchoZ));
    pulse.last_range = ReadSingle(last + kEchoRange);
    return pulse;
}

}  // namespace kuvo3
