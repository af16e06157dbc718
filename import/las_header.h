#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kuvo3::import {

// The public header block of a LAS 1.0-1.4 file (also the header of a LAZ file).
struct LasHeader {
    int version_major = 0;
    int version_minor = 0;
    std::uint16_t header_size = 0;
    std::uint32_t vlr_count = 0;
    std::uint32_t offset_to_points = 0;
    int point_format = 0;        // 0..10, the compression bits removed
    bool compressed = false;     // LAZ: the format byte carries bit 7 (or 6)
    std::uint16_t record_length = 0;
    std::uint64_t point_count = 0;
    double scale[3] = {1, 1, 1};
    double offset[3] = {0, 0, 0};
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    // LAS 1.4: the extended variable length records after the points.
    std::uint64_t first_evlr = 0;
    std::uint32_t evlr_count = 0;
};

// The bytes of the header that the parser needs at most (a LAS 1.4 header is 375 bytes).
inline constexpr std::size_t kLasHeaderReadBytes = 375;

// Parses the header at the start of `bytes` (the file's first bytes, up to 375).
// `name` is the file named in messages. Refuses a file that is not LAS, a version other
// than 1.0-1.4, a point format without GPS time (0 and 2) or outside 0..10, a record
// length shorter than its format's fields, and scales, offsets or bounds that are not
// finite numbers (or scales that would make a coordinate infinite).
Result<LasHeader> ParseLasHeader(std::string_view bytes, const std::string& name);

// The least record length of a point format (the fields it defines), 0 for an unknown one.
std::uint16_t MinimumRecordLength(int point_format);

}  // namespace kuvo3::import
