#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kuvo3 {

// A tile of the 100 m tile grid by its column and row (0..999 each).
struct TileKey {
    std::int32_t column = 0;
    std::int32_t row = 0;

    friend bool operator==(const TileKey&, const TileKey&) = default;
    // Tile-name order: "CCC_RRR" sorts by column, then row.
    friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

// The tile that holds (x, y); nothing outside the grid.
std::optional<TileKey> TileKeyOf(double x, double y);

// The system path of a tile's file, such as "c:\data\als2004\repros\bin\003_000.bin".
std::string TileFileName(TileKey key);

// The tiles of the grid that a circle of `radius` about (x, y) reaches (some point of the
// tile nearer than `radius` to the centre): the centre's tile first, then the others in
// tile-name order. Empty when the centre lies outside the grid.
std::vector<TileKey> TilesReachedByCircle(double x, double y, double radius);

}  // namespace kuvo3
