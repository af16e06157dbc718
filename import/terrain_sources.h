#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "common/result.h"
#include "import/map_transform.h"
#include "import/terrain_grid.h"
#include "import/tile_grid_extent.h"

namespace kuvo3::import {

// Reads band 1 of a north-up raster that GDAL can open (a GeoTIFF, for instance) into a
// terrain grid: the raster's northmost row becomes the grid's last row, its cells keep
// their size, the shift moves the origin, and nodata cells become NaN, as do cells that
// cannot be a height: NaN, infinite, or of a magnitude of kAbsurdHeight or more. A
// reprojection warps the raster bilinearly into the target system first (square cells of
// GDAL's choosing; cells no source cell reaches become NaN). `cell`, when given, must
// equal the cell size. Rotated rasters and non-square cells are refused with a message
// saying what to do instead.
inline constexpr double kAbsurdHeight = 1e12;

// The coordinate system a raster GDAL can open records (as WKT), if any; a failure names
// the file.
Result<std::optional<std::string>> ReadRasterCoordinateSystem(const std::filesystem::path& path);

Result<TerrainGrid> ReadTerrainRaster(const std::filesystem::path& path, const MapTransform& transform,
                                      std::optional<double> cell);

// Ground points in map coordinates.
struct GroundPoints {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> z;
};

// Interpolates the ground points linearly over their Delaunay triangulation (GDAL's
// gridding) onto a grid of `cell` covering `cover` whole; cells outside every triangle
// are NaN. Fails when there are fewer than three points or the grid would be too large.
Result<TerrainGrid> GridGroundPoints(const GroundPoints& ground, const Extent& cover, double cell);

}  // namespace kuvo3::import
