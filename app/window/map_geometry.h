#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>
#include <vector>

#include "terrain/zmodel.h"

namespace kuvo3::window {

// The radius of a sample plot, in map units (metres).
inline constexpr double kPlotRadius = 11.28;

// A rectangle of map coordinates; y grows to the north.
struct MapExtent {
    double x_min = 0;
    double y_min = 0;
    double x_max = 0;
    double y_max = 0;

    double width() const { return x_max - x_min; }
    double height() const { return y_max - y_min; }
    bool valid() const { return width() > 0 && height() > 0; }
};

// The map area that the cells of the terrain grid cover: columns are centred on
// x_origin + c x cell_size, rows end at y_origin + r x cell_size. Nothing when no model
// is loaded.
std::optional<MapExtent> TerrainExtent(const TerrainModel& model);

// The area to show for plots centred at `centres`: their circles with a margin around
// them (a tenth of the larger side, at least 20 m). Nothing for no centres.
std::optional<MapExtent> PlotsExtent(const std::vector<QPointF>& centres);

// Map coordinates to pixels: the extent is fitted into the target rectangle at one scale
// for both axes (north up) and centred in it.
class MapTransform {
public:
    MapTransform(const MapExtent& extent, const QRectF& target);

    QPointF ToPixel(double x, double y) const;
    QPointF ToMap(const QPointF& pixel) const;
    double PixelsPerUnit() const { return scale_; }

private:
    MapExtent extent_;
    double scale_ = 1;
    double left_ = 0;
    double top_ = 0;
};

// `extent` seen `zoom` times closer (1: as it is), its centre moved by `pan` map units.
MapExtent ZoomedExtent(const MapExtent& extent, double zoom, const QPointF& pan);

// The length of a scale bar: the largest 1, 2 or 5 times a power of ten that is at most
// `longest` map units. `longest` must be positive.
double ScaleBarLength(double longest);

// The smallest and largest of the values present; nothing when none is.
std::optional<std::pair<double, double>> ValueRange(const std::vector<std::optional<double>>& values);

// The colour of `value` on the map's ramp from dark blue (`low`) over green to yellow
// (`high`); the middle of the ramp when the range is empty.
QColor RampColour(double value, double low, double high);

}  // namespace kuvo3::window
