#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/result.h"
#include "import/pulse_assembly.h"
#include "import/staged_files.h"
#include "pulses/raw_pulse.h"

namespace kuvo3::import {

// The pulses gathered for the tiles of the grid, each tile's in the order they were added.
struct TileStore {
    // Keyed by column x 1000 + row.
    std::map<std::int32_t, std::vector<PulseEchoes>> tiles;

    // Files `pulse` under the tile of its first echo; false (and nothing filed) when that
    // echo lies outside the grid.
    bool Add(const PulseEchoes& pulse);

    std::uint64_t pulse_count() const;
};

// The most records a tile file may hold and still be loaded.
inline constexpr std::size_t kMaxTileRecords = 500000;

// The bytes of a tile file holding `pulses`: the count, then 100-byte little-endian records
// (first echo at byte 44, last echo at 72, every other byte zero).
std::string TileFileBytes(const std::vector<RawPulse>& pulses);

// Stages every tile of `store` under `root` at the path the estimation reads it from (the
// records made with PulseRecord for a nominal sensor at `sensor_height`), to replace a tile
// of the same name when `staged` is committed. Refuses, before staging anything, a tile of
// more than 500,000 pulses. Returns the number of tiles staged.
Result<std::size_t> StageTiles(const TileStore& store, const std::filesystem::path& root, double sensor_height,
                               StagedFiles& staged);

}  // namespace kuvo3::import
