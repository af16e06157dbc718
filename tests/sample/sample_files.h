/*
 * Parses generated tiles, CR LF text files and raster headers back into plain structs that tests
 * can compare. ReadTile decodes the binary layout directly, while ReadHeader builds on CrLfLines
 * and reports a malformed file as an empty optional.
 */
#pragma once

// Readers of the generated files for the generator's tests, written from the file
// formats alone (independent of the generator's writers).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/text_items.h"
#include "support/temp_dir.h"

namespace kuvo3::sample::testing {

struct TileEcho {
    double x = 0;
    double y = 0;
    float z = 0;
    float range = 0;
};

struct TilePulse {
    TileEcho first;
    TileEcho last;
};

struct TileContents {
    std::int32_t count = 0;
    // Length of the whole file in bytes, kept beside the stated count so that a test can check one
    // against the other.
    std::size_t size = 0;
    std::vector<TilePulse> pulses;  // as many as the file holds whole records
};

inline TileContents ReadTile(const std::filesystem::path& path) {
    const std::string bytes = kuvo3::testing::ReadFile(path);
    TileContents tile;
    tile.size = bytes.size();
    // Too short to hold the count: the result keeps the size, with count 0 and no pulses.
    if (bytes.size() < 4) return tile;
    std::memcpy(&tile.count, bytes.data(), 4);
    // An echo takes 28 bytes, of which 20 to 23 are skipped. The fields are copied with memcpy
    // because their offsets in the file need not be aligned for a double.
    auto echo_at = [&](std::size_t at) {
        TileEcho e;
        std::memcpy(&e.x, bytes.data() + at, 8);
        std::memcpy(&e.y, bytes.data() + at + 8, 8);
        std::memcpy(&e.z, bytes.data() + at + 16, 4);
        std::memcpy(&e.range, bytes.data() + at + 24, 4);
        return e;
    };
    // Records of 100 bytes follow the 4-byte count, with the echoes in their last 56 bytes. The
    // file length sets the number read, not the count: 254 bytes give two pulses and the trailing
    // 50 are ignored.
    for (std::size_t base = 4; base + 100 <= bytes.size(); base += 100) {
        tile.pulses.push_back({echo_at(base + 44), echo_at(base + 72)});
    }
    return tile;
}

// The items of a text file that must end every line with CR LF; nothing when a line does not.
inline std::optional<std::vector<std::string>> CrLfLines(const std::filesystem::path& path) {
    const std::string text = kuvo3::testing::ReadFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        // Text after the last CR LF fails the whole file, while an empty file gives an empty list.
        if (end == std::string::npos) return std::nullopt;
        const std::string line = text.substr(start, end - start);
        // A lone CR or LF inside the line also fails, so mixed line endings are caught.
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) return std::nullopt;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The comma-separated fields of a line.
inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        // Without a further comma the length is huge and substr stops at the end of the line.
        // Empty fields are kept: "a,,b" gives three and an empty line gives one.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

struct HeaderValues {
    double ncols = 0, nrows = 0, x_origin = 0, y_origin = 0, cell_size = 0, extra = 0;
    std::string raster;
};

inline std::optional<HeaderValues> ReadHeader(const std::filesystem::path& path) {
    const auto lines = CrLfLines(path);
    // Exactly seven lines are accepted: six numbers in the order of the HeaderValues fields, then
    // the raster line as text.
    if (!lines || lines->size() != 7) return std::nullopt;
    double values[6];
    for (std::size_t i = 0; i < 6; ++i) {
        const auto number = ParseNumber((*lines)[i]);
        if (!number) return std::nullopt;
        values[i] = *number;
    }
    return HeaderValues{values[0], values[1], values[2], values[3], values[4], values[5], (*lines)[6]};
}

}  // namespace kuvo3::sample::testing
