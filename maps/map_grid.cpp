/*
 * Builds the pixel grid of a map and cuts it into parts. A grid comes from a given extent or from
 * the tile names in a folder, both by way of GridOverExtent, which divides by the cell untested,
 * so CheckMapCell comes first. GridOfPart picks a part's rectangle in tiles counted from the
 * north-west, then turns it back into pixels by their centres.
 */
#include "maps/map_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/system_paths.h"
#include "pulses/tile_file.h"

namespace kuvo3 {
namespace {

std::optional<double> ParseDouble(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used, so "12m" fails; from_chars also reads "inf" and "nan", which
    // the last test turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Spaces are not stripped and a value beyond 32 bits is an error, but a minus sign passes, so
    // callers check the sign themselves.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The tile grid's extent in metres.
constexpr double kGridEast = kTileOriginX + kTileSize * kTileGridSize;
constexpr double kGridNorth = kTileOriginY + kTileSize * kTileGridSize;

// A three-digit tile index of a file name, or nothing.
std::optional<std::int32_t> TileDigits(std::string_view text) {
    if (text.size() != 3) return std::nullopt;
    // Needed before ParseInt, which would accept "-12" as three characters.
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return ParseInt(text);
}

}  // namespace

Result<double> CheckMapCell(double cell) {
    const double cells_per_tile = kTileSize / cell;
    // The range is negated so that NaN fails too. 12.5 m passes with 8 cells per tile, 30 m fails
    // with 3.33; the product catches a quotient that only rounding made whole.
    if (!(cell >= 5.0 && cell <= 100.0) || cells_per_tile != std::floor(cells_per_tile) ||
        cell * cells_per_tile != kTileSize) {
        return Failure{"The map cell size " + ShortestDecimal(cell) +
                       " m is not usable: it must lie between 5 and 100 m and divide the 100 m tile into whole "
                       "cells (5, 10, 20, 25, 50, 100 ...)."};
    }
    return cell;
}

Result<MapExtent> ParseMapExtent(std::string_view text) {
    std::vector<double> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const auto value = ParseDouble(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!value) break;
        values.push_back(*value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (values.size() != 4 || text.find(',', start) != std::string_view::npos) {
        return Failure{"The map extent \"" + std::string(text) + "\" is not four numbers X0,Y0,X1,Y1."};
    }
    // The corners stay in the order given; GridOverExtent sorts them.
    return MapExtent{values[0], values[1], values[2], values[3]};
}

Result<MapPart> ParseMapPart(std::string_view text) {
    const std::size_t slash = text.find('/');
    std::optional<std::int32_t> index;
    std::optional<std::int32_t> count;
    if (slash != std::string_view::npos) {
        index = ParseInt(text.substr(0, slash));
        count = ParseInt(text.substr(slash + 1));
    }
    // A missing slash leaves both numbers unset and fails here; a second slash stays in the
    // count's text, which ParseInt refuses.
    if (!index || !count || *count < 1 || *index < 1 || *index > *count) {
        return Failure{"The map part \"" + std::string(text) + "\" is not K/N with 1 <= K <= N."};
    }
    return MapPart{*index, *count};
}

Result<MapGrid> GridOverExtent(const MapExtent& extent, double cell) {
    const double min_x = std::min(extent.x0, extent.x1);
    const double max_x = std::max(extent.x0, extent.x1);
    const double min_y = std::min(extent.y0, extent.y1);
    const double max_y = std::max(extent.y0, extent.y1);
    if (!(min_x < max_x && min_y < max_y)) return Failure{"The map extent is empty."};
    if (min_x < kTileOriginX || min_y < kTileOriginY || max_x > kGridEast || max_y > kGridNorth) {
        return Failure{"The map extent reaches outside the pulse tile grid (X " + FormatNumber(kTileOriginX, "0") +
                       " to " + FormatNumber(kGridEast, "0") + ", Y " + FormatNumber(kTileOriginY, "0") + " to " +
                       FormatNumber(kGridNorth, "0") + ")."};
    }
    MapGrid grid;
    grid.cell = cell;
    // Floor and ceil widen the area to whole cells: at 20 m, an extent from 30 to 90 m east of the
    // origin takes cells 1 to 4, so west lies 20 m from the origin and columns is 4.
    const double first_column = std::floor((min_x - kTileOriginX) / cell);
    const double end_column = std::ceil((max_x - kTileOriginX) / cell);
    // Rows are counted from the southern origin here, though the grid numbers them from the north,
    // so the end row gives the north edge.
    const double first_row_from_south = std::floor((min_y - kTileOriginY) / cell);
    const double end_row_from_south = std::ceil((max_y - kTileOriginY) / cell);
    grid.west = kTileOriginX + first_column * cell;
    grid.north = kTileOriginY + end_row_from_south * cell;
    grid.columns = static_cast<std::int32_t>(end_column - first_column);
    grid.rows = static_cast<std::int32_t>(end_row_from_south - first_row_from_south);
    return grid;
}

Result<MapGrid> GridOverTileFolder(const std::filesystem::path& tile_folder, double cell) {
    // The minima start above any index and the maxima below, so the first tile sets them all and
    // max_column stays -1 if none is found.
    std::int32_t min_column = kTileGridSize;
    std::int32_t min_row = kTileGridSize;
    std::int32_t max_column = -1;
    std::int32_t max_row = -1;
    std::error_code error;
    for (std::filesystem::directory_iterator it(tile_folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 11 || name[3] != '_' || name.substr(7) != ".bin") continue;
        const auto column = TileDigits(std::string_view(name).substr(0, 3));
        const auto row = TileDigits(std::string_view(name).substr(4, 3));
        if (!column || !row) continue;
        min_column = std::min(min_column, *column);
        max_column = std::max(max_column, *column);
        min_row = std::min(min_row, *row);
        max_row = std::max(max_row, *row);
    }
    if (max_column < 0) {
        return Failure{"There are no pulse tiles (CCC_RRR.bin) in " + DisplayPath(tile_folder) +
                       " to make a map of."};
    }
    // The far edge of the last tile is one index on: columns 12 to 14 reach from 12 to 15 tile
    // widths east of the origin.
    return GridOverExtent(MapExtent{kTileOriginX + kTileSize * min_column, kTileOriginY + kTileSize * min_row,
                                    kTileOriginX + kTileSize * (max_column + 1),
                                    kTileOriginY + kTileSize * (max_row + 1)},
                          cell);
}

std::int32_t TileRowOfPixelRow(const MapGrid& grid, std::int32_t row) {
    // Centres lie half a cell or more inside the tile, clear of edges where rounding could pick
    // the neighbour. The result falls as row grows, since tile rows count northwards.
    return static_cast<std::int32_t>(std::floor((grid.CentreY(row) - kTileOriginY) / kTileSize));
}

namespace {

// The pixels of `count` along one axis whose centres lie in the tiles [first, end) of the
// axis: their first index and how many (`tile_of` gives a pixel's tile).
template <typename TileOf>
std::pair<std::int32_t, std::int32_t> PixelsInTiles(std::int32_t count, std::int32_t first, std::int32_t end,
                                                    TileOf tile_of) {
    // These starting values make the count 0 when no pixel matches. Only the first and last match
    // are kept, so the matching pixels must be adjacent.
    std::int32_t first_pixel = count;
    std::int32_t end_pixel = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t tile = tile_of(i);
        if (tile >= first && tile < end) {
            first_pixel = std::min(first_pixel, i);
            end_pixel = i + 1;
        }
    }
    return {first_pixel, std::max(end_pixel - first_pixel, 0)};
}

}  // namespace

std::int32_t TileColumnOfPixelColumn(const MapGrid& grid, std::int32_t column) {
    return static_cast<std::int32_t>(std::floor((grid.CentreX(column) - kTileOriginX) / kTileSize));
}

PartLayout LayoutOfParts(std::int32_t tile_columns, std::int32_t tile_rows, std::int32_t count) {
    PartLayout layout;
    // Rows of parts as many as make the parts nearest to square: count parts of
    // tile_columns x tile_rows / count tiles each, laid in r rows of about count / r.
    const double wanted = std::sqrt(static_cast<double>(count) * tile_rows / std::max(tile_columns, 1));
    // 6 parts on 30 x 20 tiles want sqrt(6 * 20 / 30) = 2 rows, giving parts of 10 x 10 tiles. The
    // clamp needs count to be at least 1.
    layout.rows = std::clamp(static_cast<std::int32_t>(std::lround(wanted)), std::int32_t{1}, count);
    // No more rows of parts than tile rows, and rows enough that a row's parts fit its tile
    // columns, where the tiles allow both.
    layout.rows = std::min(layout.rows, std::max(tile_rows, 1));
    const std::int32_t columns = std::max(tile_columns, 1);
    // 11 parts on 10 x 2 tiles round to 1 row, too few for 10 columns, so this raises it to 2.
    layout.rows = std::max(layout.rows, std::min((count + columns - 1) / columns, std::max(tile_rows, 1)));
    return layout;
}

Result<MapGrid> GridOfPart(const MapGrid& grid, MapPart part) {
    if (grid.rows <= 0 || grid.columns <= 0) return Failure{"The map has no pixels to split into parts."};
    const std::int32_t north_row = TileRowOfPixelRow(grid, 0);
    const std::int32_t west_column = TileColumnOfPixelColumn(grid, 0);
    const std::int32_t tile_rows = north_row - TileRowOfPixelRow(grid, grid.rows - 1) + 1;
    const std::int32_t tile_columns = TileColumnOfPixelColumn(grid, grid.columns - 1) - west_column + 1;
    const PartLayout layout = LayoutOfParts(tile_columns, tile_rows, part.count);
    // Row r of parts (from the north) holds count / rows parts, the first count % rows rows
    // one more; its height in tiles is in proportion to its parts.
    const std::int64_t per_row = part.count / layout.rows;
    // 7 parts on 9 x 10 tiles lie in 3 rows of 3, 2 and 2 parts.
    const std::int64_t longer_rows = part.count % layout.rows;
    std::int64_t before = 0;  // parts in the rows above
    std::int64_t row = 0;
    // Ends because index is at most count: part 5 of those 7 passes the first row with before = 3
    // and stops in the second at position 1.
    for (;; ++row) {
        const std::int64_t in_row = per_row + (row < longer_rows ? 1 : 0);
        if (part.index - 1 < before + in_row) break;
        before += in_row;
    }
    const std::int64_t in_row = per_row + (row < longer_rows ? 1 : 0);
    const std::int64_t position = part.index - 1 - before;
    // Tiles from the north edge and from the west edge, [first, end).
    const auto first_down = static_cast<std::int32_t>(tile_rows * before / part.count);
    // An end uses the formula of the next start, so neighbours meet without gap or overlap. Part 5
    // gets tile rows 10 * 3 / 7 = 4 to 10 * 5 / 7 = 7 and columns 9 * 1 / 2 = 4 to 9, ends
    // excluded.
    const auto end_down = static_cast<std::int32_t>(tile_rows * (before + in_row) / part.count);
    const auto first_across = static_cast<std::int32_t>(tile_columns * position / in_row);
    const auto end_across = static_cast<std::int32_t>(tile_columns * (position + 1) / in_row);
    // Integer shares can vanish: 3 parts on 2 x 1 tiles give the first part columns 0 to 0.
    if (first_down == end_down || first_across == end_across) {
        return Failure{"Map part " + std::to_string(part.index) + " of " + std::to_string(part.count) +
                       " is empty: the area spans only " + std::to_string(tile_columns) + " x " +
                       std::to_string(tile_rows) + " tiles."};
    }
    const auto [first_row, rows] = PixelsInTiles(grid.rows, first_down, end_down,
                                                 [&](std::int32_t r) { return north_row - TileRowOfPixelRow(grid, r); });
    const auto [first_column, columns] = PixelsInTiles(
        grid.columns, first_across, end_across, [&](std::int32_t c) { return TileColumnOfPixelColumn(grid, c) - west_column; });
    // Moving the edges by whole cells keeps the part's pixels on those of the full map.
    MapGrid rectangle = grid;
    rectangle.north = grid.north - grid.cell * first_row;
    rectangle.rows = rows;
    rectangle.west = grid.west + grid.cell * first_column;
    rectangle.columns = columns;
    return rectangle;
}

}  // namespace kuvo3
