#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pulses/circle_tiles.h"
#include "pulses/normalized_tile.h"

namespace kuvo3 {

// A tile the window has just read: the failure that names its file, or the messages that
// normalising its pulses showed; and whether the run had read it before (a window that
// starts over on other columns reads the tiles along their edge again).
struct TileRead {
    TileKey key;
    std::filesystem::path path;
    std::optional<std::string> failure;
    std::vector<NormalizationMessageRun> messages;
    bool read_before = false;
};

// The reads that bring a window the tiles of rows [first_row, last_row] and columns
// [first_column, last_column] that lie on the tile grid and that it does not hold
// (held(key) false): row after row, west to east, each with its file under `root` and
// whether the run read it before (it is in `read`).
std::vector<TileRead> TileReadsFor(std::int32_t first_row, std::int32_t last_row, std::int32_t first_column,
                                   std::int32_t last_column, const std::function<bool(TileKey)>& held,
                                   const std::set<TileKey>& read, const std::filesystem::path& root);

}  // namespace kuvo3
