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
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInt(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The tile grid's extent in metres.
constexpr double kGridEast = kTileOriginX + kTileSize * kTileGridSize;
constexpr double kGridNorth = kTileOriginY + kTileSize * kTileGridSize;

// A three-digit tile index of a file name, or nothing.
std::optional<std::int32_t> TileDigits(std::string_view text) {
    if (text.size() != 3) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return ParseInt(text);
}

}  // namespace

Result<double> CheckMapCell(double cell) {
    const double cells_per_tile = kTileSize / cell;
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
    const double first_column = std::floor((min_x - kTileOriginX) / cell);
    const double end_column = std::ceil((max_x - kTileOriginX) / cell);
    const double first_row_from_south = std::floor((min_y - kTileOriginY) / cell);
    const double end_row_from_south = std::ceil((max_y - kTileOriginY) / cell);
    grid.west = kTileOriginX + first_column * cell;
    grid.north = kTileOriginY + end_row_from_south * cell;
    grid.columns = static_cast<std::int32_t>(end_column - first_column);
    grid.rows = static_cast<std::int32_t>(end_row_from_south - first_row_from_south);
    return grid;
}

Result<MapGrid> GridOverTileFolder(const std::filesystem::path& tile_folder, double cell) {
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
    return GridOverExtent(MapExtent{kTileOriginX + kTileSize * min_column, kTileOriginY + kTileSize * min_row,
                                    kTileOriginX + kTileSize * (max_column + 1),
                                    kTileOriginY + kTileSize * (max_row + 1)},
                          cell);
}

std::int32_t TileRowOfPixelRow(const MapGrid& grid, std::int32_t row) {
    return static_cast<std::int32_t>(std::floor((grid.CentreY(row) - kTileOriginY) / kTileSize));
}

Result<MapGrid> GridOfPart(const MapGrid& grid, MapPart part) {
    if (grid.rows <= 0) return Failure{"The map has no rows to split into parts."};
    const std::int32_t top = TileRowOfPixelRow(grid, 0);
    const std::int32_t bottom = TileRowOfPixelRow(grid, grid.rows - 1);
    const std::int64_t tile_rows = top - bottom + 1;
    // Band k holds the tile rows from the north numbered [first, end).
    const auto first = static_cast<std::int32_t>(tile_rows * (part.index - 1) / part.count);
    const auto end = static_cast<std::int32_t>(tile_rows * part.index / part.count);
    if (first == end) {
        return Failure{"Map part " + std::to_string(part.index) + " of " + std::to_string(part.count) +
                       " is empty: the area spans only " + std::to_string(tile_rows) + " tile rows."};
    }
    std::int32_t first_row = grid.rows;
    std::int32_t end_row = 0;
    for (std::int32_t row = 0; row < grid.rows; ++row) {
        const std::int32_t from_north = top - TileRowOfPixelRow(grid, row);
        if (from_north >= first && from_north < end) {
            first_row = std::min(first_row, row);
            end_row = row + 1;
        }
    }
    MapGrid band = grid;
    band.north = grid.north - grid.cell * first_row;
    band.rows = end_row - first_row;
    return band;
}

}  // namespace kuvo3
