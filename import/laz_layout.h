#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "import/las_header.h"

namespace kuvo3::import {

// What the LASzip description of a LAZ file tells before anything is decoded.
struct LazLayout {
    bool described = false;           // false: no LASzip description (the decoder will say why)
    std::uint32_t record_length = 0;  // the sum of its items' sizes
    // The most points its chunks can hold (chunks x points per chunk); nothing when the
    // chunks vary in size or the file is not chunked.
    std::optional<std::uint64_t> most_points;
    // The least: every chunk but the last is full.
    std::uint64_t least_points = 0;
};

// Reads the LASzip description (the variable length record "laszip encoded", 22204) and
// the number of chunks from the chunk table of the LAZ file open as `fd`, `size` bytes
// long, whose header is `header`. `name` is the file named in messages. Fails when the
// description is cut, its items do not add up to the header's record length, or the chunk
// table lies outside the file.
Result<LazLayout> ReadLazLayout(int fd, std::uint64_t size, const LasHeader& header, const std::string& name);

}  // namespace kuvo3::import
