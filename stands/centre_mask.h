#pragma once

#include <cstdint>
#include <vector>

#include "maps/gdal_raster.h"

namespace kuvo3 {

// A point of a stand's outline, in the maps' coordinates.
struct PlanePoint {
    double x = 0;
    double y = 0;
};

// A closed ring of an outline (the closing edge from the last point back to the first is
// implied; a ring that repeats its first point closes on a zero-length edge).
using Ring = std::vector<PlanePoint>;

// A rectangle of pixels of a raster: `columns` x `rows` pixels from `column`, `row` on.
struct PixelWindow {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};

// The pixels of a north-up raster of `columns` x `rows` (geotransform `transform`) that the
// bounding box of `rings` touches: every pixel whose centre can lie inside them. Empty
// (no columns) when the box misses the raster or has no finite corner.
PixelWindow WindowOfRings(const std::vector<Ring>& rings, const GeoTransform& transform, std::int32_t columns,
                          std::int32_t rows);

// Marks in `inside` (one entry per column of `window`, resized) the pixels of raster row
// `row` from the window's first column on whose centres lie inside `rings` by the even-odd
// rule: inside the outer rings of the parts and outside their holes. A centre on an edge
// belongs to the side where x or y grows, so stands that share an edge count each pixel on
// it once. The transform's cell width must be positive (a north-up raster).
void MarkCentresInside(const std::vector<Ring>& rings, const GeoTransform& transform, const PixelWindow& window,
                       std::int32_t row, std::vector<char>& inside);

}  // namespace kuvo3
