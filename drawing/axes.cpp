/*
 * Works out axis ranges, tick positions and labels, and draws them around a plotting area. Data
 * values give a range, the range gives a step, and the step gives both the ticks and the decimals
 * of their labels. PlotFrame turns data values into pixels, and DrawAxes uses it for each tick and
 * grid line, so data drawn through the same frame lines up with the axes.
 */
#include "drawing/axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kuvo3::drawing {

// Values 2 and 4 with a share of 0.05 have a span of 2 and give 1.9 to 4.1.
AxisRange PaddedRange(const std::vector<double>& values, double share) {
    bool any = false;
    double lo = 0.0;
    double hi = 0.0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        if (!any) {
            lo = hi = v;
            any = true;
        }
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (!any) return AxisRange{0.0, 1.0};
    double span = hi - lo;
    // Equal values would leave a range of no width: a lone 8 gets a span of 8, so 7.6 to 8.4 at a
    // share of 0.05.
    if (span <= 0.0) span = lo != 0.0 ? std::fabs(lo) : 1.0;
    return AxisRange{lo - span * share, hi + span * share};
}

AxisRange Union(const AxisRange& a, const AxisRange& b) {
    return AxisRange{std::min(a.min, b.min), std::max(a.max, b.max)};
}

double NiceStep(const AxisRange& range, int target_count) {
    const double span = range.max - range.min;
    if (!(span > 0.0) || !std::isfinite(span)) return 1.0;
    // For 0 to 23 and five intervals, raw is 4.6, power 1 and fraction 4.6, so the step is 5 and
    // the ticks are 0, 5, 10, 15 and 20.
    const double raw = span / std::max(1, target_count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    double nice = 10.0;
    if (fraction <= 1.0) nice = 1.0;
    else if (fraction <= 2.0) nice = 2.0;
    else if (fraction <= 5.0) nice = 5.0;
    return nice * power;
}

std::vector<double> NiceTicks(const AxisRange& range, int target_count) {
    std::vector<double> ticks;
    const double step = NiceStep(range, target_count);
    if (!(range.max > range.min) || !std::isfinite(range.min) || !std::isfinite(range.max)) return ticks;
    // The slack keeps a tick that lies on the range's end: 0.3 / 0.1 comes out just below 3 in
    // double and would otherwise be floored to 2.
    const double first = std::ceil(range.min / step - 1e-9);
    const double last = std::floor(range.max / step + 1e-9);
    // Multiplying a whole k by the step avoids the rounding error that repeated adding would build
    // up.
    for (double k = first; k <= last && ticks.size() < 1000; k += 1.0) {
        double v = k * step;
        if (std::fabs(v) < step * 1e-9) v = 0.0;
        ticks.push_back(v);
    }
    return ticks;
}

std::string TickLabel(double value, double step) {
    int decimals = 0;
    if (step > 0.0 && std::isfinite(step)) {
        // A step of 0.02 has a logarithm of about -1.7, floored to -2, so two decimals; a step of
        // 20 gives -1, clamped to 0.
        decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 10);
    }
    if (std::fabs(value) < step * 1e-9) value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s(text);
    // A value that rounds to "-0.00" loses its sign, while "-0.02" keeps it because of the 2.
    if (s.starts_with("-") && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// Margins wider than the canvas still leave an area of one pixel a side, never a zero or negative
// size.
Rect PlotArea(const Canvas& canvas, const Margins& m) {
    return Rect{m.left, m.top, std::max(1.0, canvas.width() - m.left - m.right),
                std::max(1.0, canvas.height() - m.top - m.bottom)};
}

// Pixel rows count downwards, so y is measured up from the area's bottom edge. A range without
// width maps to the middle, which avoids dividing by zero; values outside the range are not
// clamped and land outside the area.
Point PlotFrame::ToCanvas(double data_x, double data_y) const {
    const double sx = x.max > x.min ? (data_x - x.min) / (x.max - x.min) : 0.5;
    const double sy = y.max > y.min ? (data_y - y.min) / (y.max - y.min) : 0.5;
    return Point{area.x + sx * area.width, area.y + area.height - sy * area.height};
}

void DrawAxes(Canvas& canvas, const PlotFrame& frame, const AxesStyle& style) {
    const Rect& a = frame.area;
    const LineStyle grid{kLightGrey, 1.0, {}};
    const LineStyle tick{kBlack, 1.0, {}};
    TextStyle label{style.font_size * 0.9, kBlack, false, HorizontalAlign::Centre, VerticalAlign::Top, 0.0};
    const double tick_length = 5.0;

    const double x_step = NiceStep(frame.x, style.target_ticks);
    const double y_step = NiceStep(frame.y, style.target_ticks);
    const std::vector<double> x_ticks = NiceTicks(frame.x, style.target_ticks);
    const std::vector<double> y_ticks = NiceTicks(frame.y, style.target_ticks);

    // The grid goes first so that the frame and ticks are drawn over it.
    if (style.grid) {
        for (double v : x_ticks) {
            const double px = frame.ToCanvas(v, frame.y.min).x;
            canvas.Line({px, a.y}, {px, a.y + a.height}, grid);
        }
        for (double v : y_ticks) {
            const double py = frame.ToCanvas(frame.x.min, v).y;
            canvas.Line({a.x, py}, {a.x + a.width, py}, grid);
        }
    }
    canvas.StrokeRect(a, tick);

    for (double v : x_ticks) {
        const double px = frame.ToCanvas(v, frame.y.min).x;
        canvas.Line({px, a.y + a.height}, {px, a.y + a.height + tick_length}, tick);
        canvas.Text({px, a.y + a.height + tick_length + 2.0}, TickLabel(v, x_step), label);
    }
    label.horizontal = HorizontalAlign::Right;
    label.vertical = VerticalAlign::Middle;
    for (double v : y_ticks) {
        const double py = frame.ToCanvas(frame.x.min, v).y;
        canvas.Line({a.x - tick_length, py}, {a.x, py}, tick);
        canvas.Text({a.x - tick_length - 3.0, py}, TickLabel(v, y_step), label);
    }

    TextStyle axis_label{style.font_size, kBlack, false, HorizontalAlign::Centre, VerticalAlign::Bottom, 0.0};
    if (!style.x_label.empty()) {
        canvas.Text({a.x + a.width / 2.0, static_cast<double>(canvas.height()) - 6.0}, style.x_label, axis_label);
    }
    if (!style.y_label.empty()) {
        // Alignment applies before the turn, so after 90 degrees the top of the text faces left
        // and the label extends rightwards from x = 6.
        axis_label.vertical = VerticalAlign::Top;
        axis_label.angle_degrees = 90.0;
        canvas.Text({6.0, a.y + a.height / 2.0}, style.y_label, axis_label);
    }
    if (!style.title.empty()) {
        TextStyle title{style.font_size * 1.1, kBlack, true, HorizontalAlign::Centre, VerticalAlign::Middle, 0.0};
        canvas.Text({a.x + a.width / 2.0, a.y / 2.0}, style.title, title);
    }
}

}  // namespace kuvo3::drawing
