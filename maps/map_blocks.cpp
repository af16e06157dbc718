/*
 * Sizes the blocks of tile columns that are worked on at a time, so that the tiles held fit in
 * memory. LargestTileBytes estimates the memory of the biggest tile from its file size and the
 * map's cell size. BlockWidthFor turns such an estimate into a width, and ColumnBlocks cuts a
 * column range into spans of it.
 */
#include "maps/map_blocks.h"

#include <algorithm>
#include <numbers>
#include <system_error>

#include "pulses/plot_heights.h"
#include "pulses/plot_record.h"
#include "pulses/raw_pulse.h"

namespace kuvo3 {

std::int32_t BlockWidthFor(std::size_t memory_bytes, std::size_t tile_bytes) {
    if (tile_bytes == 0) return INT32_MAX;
    const std::size_t tiles = memory_bytes / tile_bytes;  // tiles held at once
    const std::size_t columns = tiles / 3;                // three rows of them
    // Two columns are kept for the block's sides: 32 tiles make 10 columns, so a width of 8. Small
    // counts stop here, as columns - 2 is unsigned and would wrap; the width is 1 even when memory
    // falls short.
    if (columns <= 3) return 1;
    return static_cast<std::int32_t>(std::min<std::size_t>(columns - 2, INT32_MAX));
}

std::vector<TileSpan> ColumnBlocks(std::int32_t first, std::int32_t last, std::int32_t width) {
    std::vector<TileSpan> blocks;
    width = std::max(width, 1);
    // Counted in 64 bits, since adding a width of INT32_MAX would overflow 32. Columns 0 to 9 at
    // width 4 give 0-3, 4-7 and 8-9.
    for (std::int64_t column = first; column <= last; column += width) {
        const auto begin = static_cast<std::int32_t>(column);
        blocks.push_back({begin, static_cast<std::int32_t>(std::min<std::int64_t>(column + width - 1, last))});
    }
    return blocks;
}

// The average for one circle centre per cell: circle area over cell area, about 3.14 when the cell
// equals the radius.
double CirclesPerPulse(double cell) { return std::numbers::pi * kPlotRadius * kPlotRadius / (cell * cell); }

bool GathersInOnePass(double cell) {
    return CirclesPerPulse(cell) * static_cast<double>(sizeof(FiledHeights)) <= static_cast<double>(kNormalizedPulseBytes);
}

std::size_t LargestTileBytes(const std::filesystem::path& tile_folder, double cell) {
    std::uintmax_t largest = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(tile_folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".bin") continue;
        std::error_code size_error;
        const std::uintmax_t size = it->file_size(size_error);
        if (!size_error) largest = std::max(largest, size);
    }
    // No .bin file with a readable size: BlockWidthFor takes this 0 as no limit.
    if (largest == 0) return 0;
    const std::uintmax_t pulses = largest / kRawPulseBytes + 1;
    // The columns and grid, or the filings in the circles a pulse lies in (at least one);
    // plus room for the tile's bookkeeping.
    const double pulse_bytes = GathersInOnePass(cell)
                                   ? std::max(CirclesPerPulse(cell), 1.0) * static_cast<double>(kFiledPulseBytes)
                                   : static_cast<double>(kNormalizedPulseBytes);
    return static_cast<std::size_t>(static_cast<double>(pulses) * pulse_bytes) + (std::size_t{64} << 10);
}

}  // namespace kuvo3
