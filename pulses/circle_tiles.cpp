/*
 * Maps coordinates to tiles of a fixed square grid and tiles to file paths. A circle query first
 * finds the centre's tile, then measures the distance from the centre to each neighbouring square.
 * Nothing here checks that a tile's file exists.
 */
#include "pulses/circle_tiles.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"
#include "common/system_paths.h"
#include "pulses/tile_file.h"

namespace kuvo3 {
namespace {

// The distance from `value` to the interval [low, high]; 0 inside it.
double DistanceToInterval(double value, double low, double high) {
    if (value < low) return low - value;
    if (value > high) return value - high;
    return 0.0;
}

bool InGrid(std::int64_t index) { return index >= 0 && index < kTileGridSize; }

}  // namespace

std::optional<TileKey> TileKeyOf(double x, double y) {
    // Floor, not truncation: a point just west of the origin gives -1 and is refused, where a cast
    // would give column 0.
    const double column = std::floor((x - kTileOriginX) / kTileSize);
    const double row = std::floor((y - kTileOriginY) / kTileSize);
    const double last = static_cast<double>(kTileGridSize - 1);
    // Written as a negated range test so that NaN fails it too; the casts below then only see
    // values that fit.
    if (!(column >= 0.0 && column <= last && row >= 0.0 && row <= last)) return std::nullopt;
    return TileKey{static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)};
}

std::string TileFileName(TileKey key) {
    return std::string(kTileFolder) + FormatNumber(key.column, "000") + "_" + FormatNumber(key.row, "000") + ".bin";
}

std::vector<TileKey> TilesReachedByCircle(double x, double y, double radius) {
    std::vector<TileKey> tiles;
    const auto centre = TileKeyOf(x, y);
    if (!centre) return tiles;
    tiles.push_back(*centre);
    // A circle smaller than a tile reaches at most the eight neighbours.
    for (std::int32_t dc = -1; dc <= 1; ++dc) {
        for (std::int32_t dr = -1; dr <= 1; ++dr) {
            if (dc == 0 && dr == 0) continue;
            const TileKey key{centre->column + dc, centre->row + dr};
            if (!InGrid(key.column) || !InGrid(key.row)) continue;
            const double west = kTileOriginX + kTileSize * key.column;
            const double south = kTileOriginY + kTileSize * key.row;
            const double dx = DistanceToInterval(x, west, west + kTileSize);
            const double dy = DistanceToInterval(y, south, south + kTileSize);
            // Strict, so a tile touched exactly at the radius is left out. With radius 11.28 and a
            // centre 5 m from the west edge and 8 m from the south edge, the diagonal tile is
            // sqrt(89) = 9.43 away and is included.
            if (std::sqrt(dx * dx + dy * dy) < radius) tiles.push_back(key);
        }
    }
    // Sorting starts at the second element to keep the centre's tile first, where
    // EstimateVirtualPlot looks for it.
    std::sort(tiles.begin() + 1, tiles.end());
    return tiles;
}

}  // namespace kuvo3
