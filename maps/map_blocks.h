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

// Bytes a pulse takes in memory for each pixel circle it is filed in: its heights and
// marks (12), with room for circles that file more than their share.
inline constexpr std::size_t kFiledPulseBytes = 18;

// How many pixel circles of `cell` metres a pulse lies in, on average.
double CirclesPerPulse(double cell);

// Whether the pixels of `cell` metres are gathered by reading each tile in one pass that
// files its pulses into their circles (a lattice window) rather than from tiles held whole
// (a tile window): where a pulse's filings take no more room than the pulse held
// normalised, from 10 m cells on (at 5 m a pulse lies in sixteen circles).
bool GathersInOnePass(double cell);

// A range of tile columns or rows, both ends included.
struct TileSpan {
    std::int32_t first = 0;
    std::int32_t last = -1;
    bool Holds(std::int32_t index) const { return index >= first && index <= last; }
    std::int32_t Count() const { return last - first + 1; }
};

// How many tile columns a block may span so that three rows of its tiles with a column of
// neighbours on either side fit in `memory_bytes`, when what the pixels gather of a tile
// takes at most `tile_bytes`: at least one.
std::int32_t BlockWidthFor(std::size_t memory_bytes, std::size_t tile_bytes);

// The tile columns [first, last] cut from west to east into blocks of at most `width`.
std::vector<TileSpan> ColumnBlocks(std::int32_t first, std::int32_t last, std::int32_t width);

// The most memory that any tile file in `tile_folder` takes in a map run of `cell` metres
// (from its size): once normalised where the run holds tiles whole, else what the circles
// gather of it (each pulse in CirclesPerPulse circles); 0 when there is none.
std::size_t LargestTileBytes(const std::filesystem::path& tile_folder, double cell);

}  // namespace kuvo3
