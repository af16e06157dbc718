#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/file_descriptor.h"

namespace kuvo3::import {

// The header of a variable length record of a LAS file: reserved (2 bytes), user id (16),
// record id (2), length after the header (2), description (32).
inline constexpr std::size_t kVlrHeaderBytes = 54;

// Reads `count` bytes at `offset` of the file open as `fd`, `size` bytes long: false when
// they do not all lie in the file or cannot be read.
inline bool ReadAt(int fd, std::uint64_t size, std::uint64_t offset, unsigned char* into, std::size_t count) {
    if (offset > size || count > size - offset) return false;
    return ReadFully(fd, into, count, static_cast<off_t>(offset)) == static_cast<std::ptrdiff_t>(count);
}

// The user id of the record whose header starts at `header` (NUL-padded to 16 bytes).
inline std::string_view RecordUserId(const unsigned char* header) {
    const auto* text = reinterpret_cast<const char*>(header + 2);
    return {text, strnlen(text, 16)};
}

}  // namespace kuvo3::import
