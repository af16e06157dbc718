/*
 * Works out which tiles a window still has to read by walking a rectangle of rows and columns; it
 * only lists them, and reading is left to the caller.
 */
#include "engine/tile_read.h"

#include "common/system_paths.h"
#include "pulses/tile_file.h"

namespace kuvo3 {

std::vector<TileRead> TileReadsFor(std::int32_t first_row, std::int32_t last_row, std::int32_t first_column,
                                   std::int32_t last_column, const std::function<bool(TileKey)>& held,
                                   const std::set<TileKey>& read, const std::filesystem::path& root) {
    std::vector<TileRead> reads;
    for (std::int32_t row = first_row; row <= last_row; ++row) {
        for (std::int32_t column = first_column; column <= last_column; ++column) {
            // A window's border can reach row or column -1 or kTileGridSize, so positions off the
            // grid are dropped here.
            if (row < 0 || column < 0 || row >= kTileGridSize || column >= kTileGridSize) continue;
            const TileKey key{column, row};
            if (held(key)) continue;
            reads.push_back({key, MapSystemPath(TileFileName(key), root, root), std::nullopt, {}, read.contains(key)});
        }
    }
    return reads;
}

}  // namespace kuvo3
