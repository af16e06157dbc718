#include "stands/centre_mask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuvo3 {
namespace {

// The pixel index (column or row) of `position` along an axis starting at `origin` with
// cells of `size`, clamped to [lowest, highest] in floating point before it becomes an
// integer, so that far-away coordinates cannot overflow.
std::int32_t PixelIndex(double position, double origin, double size, std::int32_t lowest, std::int32_t highest) {
    const double index = std::floor((position - origin) / size);
    return static_cast<std::int32_t>(std::clamp(index, static_cast<double>(lowest), static_cast<double>(highest)));
}

}  // namespace

PixelWindow WindowOfRings(const std::vector<Ring>& rings, const GeoTransform& transform, std::int32_t columns,
                          std::int32_t rows) {
    double west = std::numeric_limits<double>::infinity();
    double east = -west;
    double south = west;
    double north = -west;
    for (const Ring& ring : rings) {
        for (const PlanePoint& p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
            west = std::min(west, p.x);
            east = std::max(east, p.x);
            south = std::min(south, p.y);
            north = std::max(north, p.y);
        }
    }
    if (!(west <= east) || !(south <= north) || columns <= 0 || rows <= 0) return {};
    const double raster_west = transform[0];
    const double raster_east = transform[0] + transform[1] * columns;
    const double row_of_north = (north - transform[3]) / transform[5];
    const double row_of_south = (south - transform[3]) / transform[5];
    if (east < raster_west || west > raster_east || std::max(row_of_north, row_of_south) < 0 ||
        std::min(row_of_north, row_of_south) > rows) {
        return {};
    }
    const std::int32_t first_column = PixelIndex(west, transform[0], transform[1], 0, columns - 1);
    const std::int32_t last_column = PixelIndex(east, transform[0], transform[1], 0, columns - 1);
    const std::int32_t row_a = PixelIndex(north, transform[3], transform[5], 0, rows - 1);
    const std::int32_t row_b = PixelIndex(south, transform[3], transform[5], 0, rows - 1);
    const std::int32_t first_row = std::min(row_a, row_b);
    const std::int32_t last_row = std::max(row_a, row_b);
    return PixelWindow{first_column, first_row, last_column - first_column + 1, last_row - first_row + 1};
}

void MarkCentresInside(const std::vector<Ring>& rings, const GeoTransform& transform, const PixelWindow& window,
                       std::int32_t row, std::vector<char>& inside) {
    inside.assign(static_cast<std::size_t>(std::max(window.columns, 0)), 0);
    const double y = transform[3] + (row + 0.5) * transform[5];
    // Where the rings cross the row's line of centres: an edge counts when y lies in
    // [its lower end, its upper end), so a vertex on the line is crossed once.
    std::vector<double> crossings;
    for (const Ring& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const PlanePoint& a = ring[i];
            const PlanePoint& b = ring[i + 1 < ring.size() ? i + 1 : 0];
            if ((a.y <= y) != (b.y <= y)) crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
    }
    std::sort(crossings.begin(), crossings.end());
    // A centre is inside when an odd number of crossings lie at or west of it.
    std::size_t passed = 0;
    for (std::int32_t c = 0; c < window.columns; ++c) {
        const double x = transform[0] + (window.column + c + 0.5) * transform[1];
        while (passed < crossings.size() && crossings[passed] <= x) ++passed;
        inside[static_cast<std::size_t>(c)] = static_cast<char>(passed % 2);
    }
}

}  // namespace kuvo3
