/*
 * Builds a LAS file image in memory as one zero-filled string, into which the header fields and
 * then one record per point are copied at fixed byte offsets. The point format in the layout picks
 * between two header and record shapes, while scale and offsets turn coordinates into stored
 * integers. Fields that are not set stay zero. Numbers are copied in the machine's own byte order,
 * so the result is valid LAS only on a little-endian machine.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kuvo3::testing {

// One point for a test LAS file.
struct LasTestPoint {
    double x = 0;
    double y = 0;
    double z = 0;
    double gps_time = 0;
    std::uint16_t source = 1;
    std::uint8_t return_number = 1;
    std::uint8_t number_of_returns = 1;
    std::uint8_t classification = 1;
};

// How a test LAS file is laid out.
struct LasLayout {
    int point_format = 1;
    std::uint16_t extra_record_bytes = 0;  // bytes after the format's fields in every record
    double scale = 0.01;
    double offset_x = 0;
    double offset_y = 0;
    double offset_z = 0;
};

// The bytes of a LAS file of `points`: version 1.2 with a 227-byte header for formats
// 0-5, version 1.4 with a 375-byte header (and the 64-bit point count) for 6-10.
inline std::string LasBytes(const std::vector<LasTestPoint>& points, const LasLayout& layout) {
    // Indexed by point format, which must be 0 to 10 as nothing checks it. Format 1 with 4 extra
    // bytes gives records of 28 + 4 = 32.
    static constexpr std::uint16_t kFields[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
    const bool modern = layout.point_format >= 6;
    const std::uint16_t header_size = modern ? 375 : 227;
    const auto record_length = static_cast<std::uint16_t>(kFields[layout.point_format] + layout.extra_record_bytes);
    std::string bytes(header_size + points.size() * record_length, '\0');
    // The argument's type sets how many bytes are written, hence the casts at the calls.
    const auto put = [&](std::size_t at, const auto& value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
    std::memcpy(bytes.data(), "LASF", 4);
    bytes[24] = 1;
    bytes[25] = static_cast<char>(modern ? 4 : 2);
    put(94, header_size);
    // Point data starts right after the header, with no variable-length records between.
    put(96, static_cast<std::uint32_t>(header_size));
    bytes[104] = static_cast<char>(layout.point_format);
    put(105, record_length);
    put(107, static_cast<std::uint32_t>(modern ? 0 : points.size()));
    const double offsets[3] = {layout.offset_x, layout.offset_y, layout.offset_z};
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    // With no points, these inverted extremes go into the header unchanged.
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (const auto& p : points) {
        const double v[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], v[i]);
            hi[i] = std::max(hi[i], v[i]);
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        put(131 + 8 * i, layout.scale);
        put(155 + 8 * i, offsets[i]);
        put(179 + 16 * i, hi[i]);
        put(187 + 16 * i, lo[i]);
    }
    if (modern) put(247, static_cast<std::uint64_t>(points.size()));
    for (std::size_t n = 0; n < points.size(); ++n) {
        const LasTestPoint& p = points[n];
        const std::size_t at = header_size + n * record_length;
        // Rounding matters because the quotient may fall just below a whole number: 12.34 with
        // offset 10 and scale 0.01 stores 234, where truncation could give 233.
        put(at + 0, static_cast<std::int32_t>(std::lround((p.x - layout.offset_x) / layout.scale)));
        put(at + 4, static_cast<std::int32_t>(std::lround((p.y - layout.offset_y) / layout.scale)));
        put(at + 8, static_cast<std::int32_t>(std::lround((p.z - layout.offset_z) / layout.scale)));
        if (modern) {
            // Four bits each: return 2 of 3 gives 0x32.
            bytes[at + 14] = static_cast<char>((p.number_of_returns << 4) | p.return_number);
            bytes[at + 15] = static_cast<char>(0xC0);  // scan direction and edge flags set, channel 0
            bytes[at + 16] = static_cast<char>(p.classification);
            put(at + 20, p.source);
            put(at + 22, p.gps_time);
        } else {
            // Three bits each, so values above 7 would spill into neighbouring bits; return 2 of 3
            // gives 0xDA.
            bytes[at + 14] = static_cast<char>(0xC0 | (p.number_of_returns << 3) | p.return_number);
            bytes[at + 15] = static_cast<char>(0xE0 | p.classification);  // flag bits above the class
            put(at + 18, p.source);
            // Formats 0 and 2 have no GPS time. A format 0 record without extra bytes ends at 20,
            // so writing here would run into the next record or past the string.
            if (layout.point_format != 0 && layout.point_format != 2) put(at + 20, p.gps_time);
        }
    }
    return bytes;
}

}  // namespace kuvo3::testing
