/*
 * Copies unsigned integers to and from byte buffers, with a plain memcpy where the host's order
 * already matches and byte by byte elsewhere. The pointer must have sizeof(Unsigned) bytes behind
 * it.
 */
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

namespace kuvo3 {

// Little-endian fields at any alignment, whatever the host's byte order.
template <class Unsigned>
Unsigned ReadLittleEndian(const unsigned char* at) {
    Unsigned value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, at, sizeof value);
    } else {
        // Starts at the last, most significant byte: 34 12 gives 0x12, then 0x1234.
        for (std::size_t i = sizeof value; i-- > 0;) value = static_cast<Unsigned>((value << 8) | at[i]);
    }
    return value;
}

template <class Unsigned>
void WriteLittleEndian(unsigned char* at, Unsigned value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof value);
    } else {
        for (std::size_t i = 0; i < sizeof value; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xffU);
    }
}

}  // namespace kuvo3
