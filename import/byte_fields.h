/*
 * Reads and writes little-endian numbers at a byte pointer, with signed and floating values
 * passing through the unsigned integer of the same width so that their bits are kept exactly.
 * Nothing here checks a length: the caller must have the value's full width available at the
 * pointer.
 */
#pragma once

#include <bit>
#include <cstdint>

#include "common/little_endian.h"

namespace kuvo3::import {

inline std::uint8_t ReadU8(const unsigned char* at) { return at[0]; }
inline std::uint16_t ReadU16(const unsigned char* at) { return ReadLittleEndian<std::uint16_t>(at); }
inline std::uint32_t ReadU32(const unsigned char* at) { return ReadLittleEndian<std::uint32_t>(at); }
inline std::uint64_t ReadU64(const unsigned char* at) { return ReadLittleEndian<std::uint64_t>(at); }
// The bytes FF FF FF FF are read as 0xFFFFFFFF and become -1.
inline std::int32_t ReadI32(const unsigned char* at) { return std::bit_cast<std::int32_t>(ReadU32(at)); }
inline double ReadF64(const unsigned char* at) { return std::bit_cast<double>(ReadU64(at)); }

inline void WriteI32(unsigned char* at, std::int32_t v) { WriteLittleEndian(at, std::bit_cast<std::uint32_t>(v)); }
inline void WriteF32(unsigned char* at, float v) { WriteLittleEndian(at, std::bit_cast<std::uint32_t>(v)); }
inline void WriteF64(unsigned char* at, double v) { WriteLittleEndian(at, std::bit_cast<std::uint64_t>(v)); }

}  // namespace kuvo3::import
