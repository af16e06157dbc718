#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "import/map_transform.h"

namespace kuvo3::import {

// A rectangle of map coordinates.
struct Extent {
    double min_x = 0;
    double min_y = 0;
    double max_x = 0;
    double max_y = 0;
};

// The tile of the grid that holds (x, y), as column x 1000 + row (columns and rows
// 0..999); nothing outside the grid.
std::optional<std::int32_t> GridTileKey(double x, double y);

// True when (x, y) lies in a tile of the grid.
bool InsideTileGrid(double x, double y);

// True when some part of `extent` lies in the tile grid.
bool TouchesTileGrid(const Extent& extent);

// The shift (added to the one in use) that brings `extent` into the grid: whole
// kilometres, the extent's west and south edges landing in the grid's first kilometre.
// Nothing when the extent is wider or taller than the grid.
std::optional<std::pair<double, double>> ShiftIntoGrid(const Extent& extent);

// The message for input `what` whose map extent lies outside the grid: where it lies and,
// for a shift, which shift would bring it in.
std::string OutsideGridMessage(const std::string& what, const Extent& extent, const MapTransform& transform);

// The map extent of the input extent `source` under `transform` (its corners and edge
// midpoints transformed).
Extent TransformExtent(const Extent& source, const MapTransform& transform);

// `transform` followed by the shift that brings `extent` (in input coordinates) into the
// grid (see ShiftIntoGrid), when the transformed extent lies wholly outside the grid and such
// a shift exists; nothing otherwise.
std::optional<MapTransform> ShiftedIntoGrid(const Extent& extent, const MapTransform& transform);

}  // namespace kuvo3::import
