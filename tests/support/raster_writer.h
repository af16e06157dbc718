#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace kuvo3::testing {

// The bytes of a raster holding `values` as 32-bit floats, least significant byte first.
inline std::string RasterBytes(const std::vector<float>& values) {
    std::string bytes;
    bytes.reserve(4 * values.size());
    for (float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bits >> shift) & 0xffU));
    }
    return bytes;
}

}  // namespace kuvo3::testing
