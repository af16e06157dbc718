#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tools/sample/pulse_simulation.h"

namespace kuvo3::sample {

// The tile grid column and row that hold (x, y) (floored, no range limit).
std::int32_t TileColumnOf(double x);
std::int32_t TileRowOf(double y);

// The file name of a tile, such as "010_020.bin".
std::string TileFileName(std::int32_t column, std::int32_t row);

// The bytes of a tile file: the count, then one 100-byte little-endian record per pulse,
// the bytes that the system does not read left zero.
std::string TileFileBytes(const std::vector<SimulatedPulse>& pulses);

// Writes `bytes` to `path` in one go, replacing the file; gives the number of bytes written.
Result<std::size_t> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kuvo3::sample
