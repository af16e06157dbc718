#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.h"
#include "pulses/raw_pulse.h"

namespace kuvo3::import {

// The pulses gathered for the tiles of the grid, each tile's in the order they were added.
struct TileStore {
    // Keyed by column x 1000 + row.
    std::map<std::int32_t, std::vector<RawPulse>> tiles;

    // Files `pulse` under the tile of its first echo; false (and nothing filed) when that
    // echo lies outside the grid.
    bool Add(const RawPulse& pulse);

    std::uint64_t pulse_count() const;
};

// The most records a tile file may hold and still be loaded.
inline constexpr std::size_t kMaxTileRecords = 500000;

// The bytes of a tile file holding `pulses`: the count, then 100-byte little-endian records
// (first echo at byte 44, last echo at 72, every other byte zero).
std::string TileFileBytes(const std::vector<RawPulse>& pulses);

// Writes every tile of `store` under `root` at the path the estimation reads it from,
// each whole and atomically (a temporary file beside it, then a rename), replacing a tile
// of the same name. Refuses, before writing anything, a tile of more than 500,000 pulses.
// Returns the number of tiles written.
Result<std::size_t> WriteTiles(const TileStore& store, const std::filesystem::path& root);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename,
// creating the folder; a failure names the file.
Result<bool> WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kuvo3::import
