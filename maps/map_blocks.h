#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace kuvo3 {

// Default bound of what a map run holds in memory.
inline constexpr std::size_t kDefaultMapMemoryMb = 2048;

// Bytes a normalised pulse takes in memory (its columns and its grid listings), against
// 100 bytes in its tile file.
inline constexpr std::size_t kNormalizedPulseBytes = 48;

// A range of tile columns or rows, both ends included.
struct TileSpan {
    std::int32_t first = 0;
    std::int32_t last = -1;
    bool Holds(std::int32_t index) const { return index >= first && index <= last; }
    std::int32_t Count() const { return last - first + 1; }
};

// How many tile columns a block may span so that three rows of its tiles with a column of
// neighbours on either side fit in `memory_bytes`, when a tile takes at most `tile_bytes`
// once normalised: at least one.
std::int32_t BlockWidthFor(std::size_t memory_bytes, std::size_t tile_bytes);

// The tile columns [first, last] cut from west to east into blocks of at most `width`.
std::vector<TileSpan> ColumnBlocks(std::int32_t first, std::int32_t last, std::int32_t width);

// The most memory any tile file in `tile_folder` takes once normalised (from its size);
// 0 when there is none.
std::size_t LargestNormalizedTileBytes(const std::filesystem::path& tile_folder);

}  // namespace kuvo3
