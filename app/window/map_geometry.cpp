/*
 * Holds the arithmetic between map coordinates, pixels and colours, without drawing anything. An
 * extent is computed from the terrain or the plot centres, may be narrowed by zoom and pan, and is
 * then fitted into a pixel rectangle by MapTransform. The functions keep no state, and the
 * transform is fixed once constructed, so a changed extent or target needs a new one.
 */
#include "app/window/map_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kuvo3::window {

std::optional<MapExtent> TerrainExtent(const TerrainModel& model) {
    if (!model.loaded()) return std::nullopt;
    const TerrainHeader& header = model.header;
    const double cell = header.cell_size;
    // With origin (100, 100), cell size 10 and a 3 x 3 grid this gives x from 95 to 125 and y from
    // 90 to 120: half a cell either side of the column centres, but a whole cell below the first
    // row's end.
    MapExtent extent{header.x_origin - cell / 2, header.y_origin - cell,
                     header.x_origin + (static_cast<double>(model.grid.ncols) - 0.5) * cell,
                     header.y_origin + (static_cast<double>(model.grid.nrows) - 1) * cell};
    if (!extent.valid()) return std::nullopt;
    return extent;
}

std::optional<MapExtent> PlotsExtent(const std::vector<QPointF>& centres) {
    if (centres.empty()) return std::nullopt;
    MapExtent extent{centres.front().x(), centres.front().y(), centres.front().x(), centres.front().y()};
    for (const QPointF& centre : centres) {
        extent.x_min = std::min(extent.x_min, centre.x());
        extent.x_max = std::max(extent.x_max, centre.x());
        extent.y_min = std::min(extent.y_min, centre.y());
        extent.y_max = std::max(extent.y_max, centre.y());
    }
    // The fixed minimum keeps the extent from having zero size: a single plot gets 11.28 + 20 =
    // 31.28 on every side, while centres 1000 apart get 111.28.
    const double margin = kPlotRadius + std::max(20.0, 0.1 * std::max(extent.width(), extent.height()));
    extent.x_min -= margin;
    extent.y_min -= margin;
    extent.x_max += margin;
    extent.y_max += margin;
    return extent;
}

MapTransform::MapTransform(const MapExtent& extent, const QRectF& target) : extent_(extent) {
    // A side without length counts as 1, so that the divisions for the scale stay defined.
    const double width = extent.width() > 0 ? extent.width() : 1;
    const double height = extent.height() > 0 ? extent.height() : 1;
    scale_ = std::min(target.width() / width, target.height() / height);
    // Written as a negation so that NaN is caught as well; ToMap divides by the scale.
    if (!(scale_ > 0)) scale_ = 1;
    // Half of the space left over on each axis goes before the map, which centres it.
    left_ = target.left() + (target.width() - width * scale_) / 2;
    top_ = target.top() + (target.height() - height * scale_) / 2;
}

QPointF MapTransform::ToPixel(double x, double y) const {
    // Pixel y grows downwards and map y to the north, hence the distance from y_max. ToMap is the
    // exact inverse and must change together with this.
    return {left_ + (x - extent_.x_min) * scale_, top_ + (extent_.y_max - y) * scale_};
}

QPointF MapTransform::ToMap(const QPointF& pixel) const {
    return {extent_.x_min + (pixel.x() - left_) / scale_, extent_.y_max - (pixel.y() - top_) / scale_};
}

MapExtent ZoomedExtent(const MapExtent& extent, double zoom, const QPointF& pan) {
    const double cx = (extent.x_min + extent.x_max) / 2 + pan.x();
    const double cy = (extent.y_min + extent.y_max) / 2 + pan.y();
    // Zoom must be positive. A width of 100 at zoom 2 leaves 25 on either side of the centre.
    const double half_width = extent.width() / 2 / zoom;
    const double half_height = extent.height() / 2 / zoom;
    return {cx - half_width, cy - half_height, cx + half_width, cy + half_height};
}

double ScaleBarLength(double longest) {
    double power = std::pow(10.0, std::floor(std::log10(longest)));
    // log10 may land just beside a power of ten.
    if (power > longest) power /= 10;
    // Together with the line above, this leaves power as the largest power of ten within longest.
    // For 340 it is 100; 500 is too long, so the bar is 200.
    if (power * 10 <= longest) power *= 10;
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= longest) return step * power;
    }
    return power;
}

std::optional<std::pair<double, double>> ValueRange(const std::vector<std::optional<double>>& values) {
    std::optional<std::pair<double, double>> range;
    for (const auto& value : values) {
        if (!value || !std::isfinite(*value)) continue;
        if (!range) {
            range = std::pair{*value, *value};
        } else {
            range->first = std::min(range->first, *value);
            range->second = std::max(range->second, *value);
        }
    }
    return range;
}

QColor RampColour(double value, double low, double high) {
    // Five stops of a perceptually even ramp, dark blue to yellow.
    static constexpr std::array<std::array<int, 3>, 5> kStops = {{
        {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37},
    }};
    double t = high > low ? (value - low) / (high - low) : 0.5;
    t = std::clamp(t, 0.0, 1.0);
    const double position = t * static_cast<double>(kStops.size() - 1);
    // The cap lets the top of the ramp use the last pair of stops with fraction 1 instead of
    // reading past the table. Value 25 in 0 to 40 gives position 2.5, index 2 and fraction 0.5, so
    // the colour is (64, 173, 119).
    const auto index = std::min(static_cast<std::size_t>(position), kStops.size() - 2);
    const double fraction = position - static_cast<double>(index);
    const auto mix = [&](std::size_t channel) {
        const double a = kStops[index][channel];
        const double b = kStops[index + 1][channel];
        return static_cast<int>(std::lround(a + (b - a) * fraction));
    };
    return QColor(mix(0), mix(1), mix(2));
}

}  // namespace kuvo3::window
