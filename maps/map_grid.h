#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace kuvo3 {

// The pixel grid of a map: square cells aligned to the pulse tile grid, row 0 at the
// north edge (as raster files store them).
struct MapGrid {
    double west = 0;   // west edge of column 0, metres
    double north = 0;  // north edge of row 0, metres
    double cell = 20;  // cell size, metres
    std::int32_t columns = 0;
    std::int32_t rows = 0;

    double CentreX(std::int32_t column) const { return west + cell * (static_cast<double>(column) + 0.5); }
    double CentreY(std::int32_t row) const { return north - cell * (static_cast<double>(row) + 0.5); }
    double East() const { return west + cell * columns; }
    double South() const { return north - cell * rows; }
    std::int64_t Pixels() const { return static_cast<std::int64_t>(columns) * rows; }
};

// An area in map coordinates (metres): any two opposite corners.
struct MapExtent {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// One rectangle of a map split into rectangles of whole tiles: part `index` (1-based) of `count`.
struct MapPart {
    std::int32_t index = 1;
    std::int32_t count = 1;
};

inline constexpr double kDefaultMapCell = 20.0;

// The cell size if it lies in 5..100 m and divides the 100 m tile into whole cells.
Result<double> CheckMapCell(double cell);

// "X0,Y0,X1,Y1" as an extent.
Result<MapExtent> ParseMapExtent(std::string_view text);

// "K/N" with 1 <= K <= N.
Result<MapPart> ParseMapPart(std::string_view text);

// The grid of `cell` that covers the extent, its edges moved outwards onto cell edges;
// it must lie within the tile grid.
Result<MapGrid> GridOverExtent(const MapExtent& extent, double cell);

// The grid of `cell` that covers every tile file (CCC_RRR.bin) in `tile_folder`.
Result<MapGrid> GridOverTileFolder(const std::filesystem::path& tile_folder, double cell);

// The tile row (0..999 for points of the tile grid) that holds pixel row `row`'s centres.
std::int32_t TileRowOfPixelRow(const MapGrid& grid, std::int32_t row);

// The tile column (0..999 for points of the tile grid) that holds pixel column `column`'s centres.
std::int32_t TileColumnOfPixelColumn(const MapGrid& grid, std::int32_t column);

// How a map of tile_columns x tile_rows tiles is cut into `count` parts: in `rows` rows
// of parts, as many as make the parts nearest to square.
struct PartLayout {
    std::int32_t rows = 1;
};
PartLayout LayoutOfParts(std::int32_t tile_columns, std::int32_t tile_rows, std::int32_t count);

// The pixels of `grid` whose centres lie in the part's rectangle of whole tiles. The tiles
// the grid spans are cut into LayoutOfParts' rows of parts from north to south, each row
// as tall as its share of the parts; a row of n parts is cut into n rectangles from west
// to east; the parts are numbered row after row from the north-west. The parts are of
// nearly equal area and cover each pixel once. A part without any tile is a failure.
Result<MapGrid> GridOfPart(const MapGrid& grid, MapPart part);

}  // namespace kuvo3
