/*
 * Turns map coordinates into tile keys of a fixed square grid and works out whether an input's
 * extent reaches that grid and, if not, which shift would bring it there. An extent in input
 * coordinates goes through TransformExtent and is tested with TouchesTileGrid; when it lies wholly
 * outside, ShiftIntoGrid finds the extra shift, which either extends the transform or becomes
 * advice in a message. The functions share constants but no state.
 */
#include "import/tile_grid_extent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/message_text.h"
#include "common/number_format.h"
#include "pulses/tile_file.h"

namespace kuvo3::import {
namespace {

constexpr double kGridSpan = kTileSize * kTileGridSize;
constexpr double kKilometre = 1000.0;

// Centimetres, up to 15 significant digits: past that (a header's bounds may say anything)
// as messages write numbers.
std::string Metres(double v) { return std::abs(v) < 1e13 ? FormatNumber(v, "0.00") : MessageNumber(v); }

}  // namespace

std::optional<std::int32_t> GridTileKey(double x, double y) {
    const double c = std::floor((x - kTileOriginX) / kTileSize);
    const double r = std::floor((y - kTileOriginY) / kTileSize);
    const double last = static_cast<double>(kTileGridSize - 1);
    // The range test is negated so that NaN, which fails every comparison, is refused before the
    // casts below. With tiles of 100 m, (2514250, 6855120) gives column 2, row 1 and so key 2001.
    if (!(c >= 0.0 && c <= last && r >= 0.0 && r <= last)) return std::nullopt;
    return static_cast<std::int32_t>(c) * kTileGridSize + static_cast<std::int32_t>(r);
}

bool InsideTileGrid(double x, double y) { return GridTileKey(x, y).has_value(); }

bool TouchesTileGrid(const Extent& e) {
    // West and south edges count as inside, east and north ones do not, matching the floor in
    // GridTileKey.
    return e.max_x >= kTileOriginX && e.min_x < kTileOriginX + kGridSpan && e.max_y >= kTileOriginY &&
           e.min_y < kTileOriginY + kGridSpan;
}

std::optional<std::pair<double, double>> ShiftIntoGrid(const Extent& e) {
    const auto axis = [](double min, double max, double origin) -> std::optional<double> {
        // A moved minimum can land almost a kilometre past the origin, so the extent must leave
        // that kilometre free or its maximum could cross the far edge.
        if (!(std::isfinite(min) && std::isfinite(max)) || max - min >= kGridSpan - kKilometre) return std::nullopt;
        if (min >= origin && max < origin + kGridSpan) return 0.0;
        // Rounding up keeps the minimum at or past the origin: 2513250 gets 1000 and lands on
        // 2514250, 2620500 gets -106000 and lands on 2514500.
        return std::ceil((origin - min) / kKilometre) * kKilometre;
    };
    const auto dx = axis(e.min_x, e.max_x, kTileOriginX);
    const auto dy = axis(e.min_y, e.max_y, kTileOriginY);
    if (!dx || !dy) return std::nullopt;
    return std::pair{*dx, *dy};
}

std::string OutsideGridMessage(const std::string& what, const Extent& e, const MapTransform& transform) {
    const auto range = [](double min, double max) { return min == max ? Metres(min) : Metres(min) + " to " + Metres(max); };
    std::string text = what + " lies at X " + range(e.min_x, e.max_x) + ", Y " + range(e.min_y, e.max_y) +
                       " after the " + transform.Describe() + ", outside the tile grid (X 2514000 to 2614000, Y 6855000 to 6955000)";
    const auto extra = ShiftIntoGrid(e);
    if (!extra) return text + "; it is larger than the grid";
    // The extra shift is measured from coordinates already shifted, so the option to give is the
    // sum: 1000 in use and 2000 extra make 3000.
    if (transform.is_shift()) {
        return text + "; --shift " + ShortestDecimal(transform.dx() + extra->first) + "," +
               ShortestDecimal(transform.dy() + extra->second) + " would bring it in";
    }
    return text + "; shifting it by " + ShortestDecimal(extra->first) + "," + ShortestDecimal(extra->second) +
           " would bring it in (reproject it to another system, or use --shift in the grid's system)";
}

Extent TransformExtent(const Extent& s, const MapTransform& transform) {
    // Edge midpoints are included because a reprojection can bend a straight edge beyond its
    // corners.
    const double mx = 0.5 * (s.min_x + s.max_x);
    const double my = 0.5 * (s.min_y + s.max_y);
    std::array<double, 8> x = {s.min_x, mx, s.max_x, s.max_x, s.max_x, mx, s.min_x, s.min_x};
    std::array<double, 8> y = {s.min_y, s.min_y, s.min_y, my, s.max_y, s.max_y, s.max_y, my};
    transform.Apply(x, y);
    Extent e{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // If no point has a finite x, the extent stays inverted (minimum +infinity, maximum
    // -infinity); TouchesTileGrid and ShiftIntoGrid both answer no to it.
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!std::isfinite(x[i])) continue;
        e.min_x = std::min(e.min_x, x[i]);
        e.max_x = std::max(e.max_x, x[i]);
        e.min_y = std::min(e.min_y, y[i]);
        e.max_y = std::max(e.max_y, y[i]);
    }
    return e;
}

std::optional<MapTransform> ShiftedIntoGrid(const Extent& extent, const MapTransform& transform) {
    const Extent mapped = TransformExtent(extent, transform);
    if (TouchesTileGrid(mapped)) return std::nullopt;
    const auto shift = ShiftIntoGrid(mapped);
    if (!shift) return std::nullopt;
    return transform.WithShift(shift->first, shift->second);
}

}  // namespace kuvo3::import
