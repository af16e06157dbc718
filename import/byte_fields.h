#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kuvo3::import {

// Little-endian fields at any alignment, whatever the host's byte order.
template <class Unsigned>
Unsigned ReadLittle(const unsigned char* at) {
    Unsigned value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, at, sizeof value);
    } else {
        for (std::size_t i = sizeof value; i-- > 0;) value = static_cast<Unsigned>((value << 8) | at[i]);
    }
    return value;
}

template <class Unsigned>
void WriteLittle(unsigned char* at, Unsigned value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof value);
    } else {
        for (std::size_t i = 0; i < sizeof value; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xffU);
    }
}

inline std::uint8_t ReadU8(const unsigned char* at) { return at[0]; }
inline std::uint16_t ReadU16(const unsigned char* at) { return ReadLittle<std::uint16_t>(at); }
inline std::uint32_t ReadU32(const unsigned char* at) { return ReadLittle<std::uint32_t>(at); }
inline std::uint64_t ReadU64(const unsigned char* at) { return ReadLittle<std::uint64_t>(at); }
inline std::int32_t ReadI32(const unsigned char* at) { return std::bit_cast<std::int32_t>(ReadU32(at)); }
inline double ReadF64(const unsigned char* at) { return std::bit_cast<double>(ReadU64(at)); }

inline void WriteI32(unsigned char* at, std::int32_t v) { WriteLittle(at, std::bit_cast<std::uint32_t>(v)); }
inline void WriteF32(unsigned char* at, float v) { WriteLittle(at, std::bit_cast<std::uint32_t>(v)); }
inline void WriteF64(unsigned char* at, double v) { WriteLittle(at, std::bit_cast<std::uint64_t>(v)); }

}  // namespace kuvo3::import
