#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "pulses/raw_pulse.h"

namespace kuvo3 {

// The tile grid: 100 m tiles from (2514000, 6855000), columns and rows 0..999.
inline constexpr double kTileOriginX = 2514000.0;
inline constexpr double kTileOriginY = 6855000.0;
inline constexpr double kTileSize = 100.0;
inline constexpr std::int32_t kTileGridSize = 1000;

// The full system path of the tile file that holds (x, y), such as
// "c:\data\als2004\repros\bin\003_000.bin"; nothing when the point lies outside the grid.
std::optional<std::string> TileName(double x, double y);

// Reads the tile file at `path` into `pulses` (replacing its content) with 0.18 added to
// both elevations of every record, and returns the loaded count. A missing or unreadable
// file, a file shorter than 4 bytes, a negative count or a file shorter than
// 4 + 100 x count bytes is a failure whose text names the file (the caller adds the plot).
Result<std::int32_t> LoadTile(const std::filesystem::path& path, RawPulses& pulses);

}  // namespace kuvo3
