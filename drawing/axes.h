#pragma once

#include <string>
#include <vector>

#include "drawing/canvas.h"

namespace kuvo3::drawing {

// A closed interval of data values along one axis.
struct AxisRange {
    double min = 0.0;
    double max = 1.0;
};

// The range of the finite values, widened by a share of its span on both sides
// (0..1 for no finite values; a single value gets a span of its own size or 1).
AxisRange PaddedRange(const std::vector<double>& values, double share = 0.05);

// The smallest range that holds both.
AxisRange Union(const AxisRange& a, const AxisRange& b);

// The distance between ticks: 1, 2 or 5 times a power of ten, giving about
// target_count intervals over the range.
double NiceStep(const AxisRange& range, int target_count = 5);

// Tick values: the multiples of NiceStep inside the range, in rising order.
std::vector<double> NiceTicks(const AxisRange& range, int target_count = 5);

// A tick value written with as many decimals as the step needs ("0", "2.5", "-0.02").
std::string TickLabel(double value, double step);

// Space left around the plotting area, in pixels.
struct Margins {
    double left = 72.0;
    double right = 24.0;
    double top = 44.0;
    double bottom = 56.0;
};

// The plotting area of a canvas inside its margins.
Rect PlotArea(const Canvas& canvas, const Margins& margins = {});

// Maps data values onto the pixels of a plotting area (y rising upwards).
struct PlotFrame {
    Rect area;
    AxisRange x;
    AxisRange y;

    Point ToCanvas(double data_x, double data_y) const;
};

struct AxesStyle {
    std::string title;
    std::string x_label;
    std::string y_label;
    double font_size = 12.0;
    bool grid = true;
    int target_ticks = 5;
};

// Draws grid lines, the frame, ticks with their labels, the axis labels and the title.
void DrawAxes(Canvas& canvas, const PlotFrame& frame, const AxesStyle& style);

}  // namespace kuvo3::drawing
