/*
 * Draws the keys of a plot on a canvas: a colour bar for a value range and a scale bar for map
 * distances. The colour bar is painted as thin rows, then outlined and ticked through a PlotFrame
 * laid over the same rectangle. The scale bar first picks a round length in metres that fits the
 * space, then draws and labels exactly that length.
 */
#include "drawing/legend.h"

#include <cmath>

namespace kuvo3::drawing {

void DrawColourBar(Canvas& canvas, const Rect& bar, const ColourRamp& ramp, const AxisRange& values,
                   const std::string& label, double font_size) {
    const int rows = std::max(1, static_cast<int>(std::lround(bar.height)));
    for (int i = 0; i < rows; ++i) {
        // Row 0 is the top and takes the high end: three rows get t = 1, 0.5 and 0. A single row
        // takes the middle colour.
        const double t = rows > 1 ? 1.0 - static_cast<double>(i) / (rows - 1) : 0.5;
        // Each row reaches half a pixel into the one below, which is painted over it, so that no
        // seam shows where row edges fall between pixels.
        canvas.FillRect(Rect{bar.x, bar.y + i * bar.height / rows, bar.width, bar.height / rows + 0.5}, ramp.At(t));
    }
    canvas.StrokeRect(bar, LineStyle{kBlack, 1.0, {}});
    const PlotFrame frame{bar, AxisRange{0.0, 1.0}, values};
    const double step = NiceStep(values, 5);
    const TextStyle tick_text{font_size, kBlack, false, HorizontalAlign::Left, VerticalAlign::Middle, 0.0};
    for (double v : NiceTicks(values, 5)) {
        const double py = frame.ToCanvas(0.0, v).y;
        canvas.Line({bar.x + bar.width, py}, {bar.x + bar.width + 4.0, py}, LineStyle{kBlack, 1.0, {}});
        canvas.Text({bar.x + bar.width + 6.0, py}, TickLabel(v, step), tick_text);
    }
    if (!label.empty()) {
        const TextStyle title{font_size, kBlack, true, HorizontalAlign::Left, VerticalAlign::Bottom, 0.0};
        canvas.Text({bar.x, bar.y - 6.0}, label, title);
    }
}

double ScaleBarLength(double pixels_per_metre, double max_pixels) {
    // The negated comparisons turn away NaN as well as zero and negative sizes, before the
    // division and the logarithm.
    if (!(pixels_per_metre > 0.0) || !(max_pixels > 0.0)) return 0.0;
    const double max_metres = max_pixels / pixels_per_metre;
    const double power = std::pow(10.0, std::floor(std::log10(max_metres)));
    // Tries the largest multiple first. At 0.5 pixels per metre and 150 pixels, max_metres is 300
    // and power 100: 500 is too long, so 200 is returned and drawn 100 pixels long.
    for (double nice : {5.0, 2.0, 1.0}) {
        if (nice * power <= max_metres) return nice * power;
    }
    return power;
}

std::string ScaleBarLabel(double metres) {
    if (metres >= 1000.0) return TickLabel(metres / 1000.0, metres >= 10000.0 ? 1.0 : metres / 1000.0) + " km";
    return TickLabel(metres, metres) + " m";
}

void DrawScaleBar(Canvas& canvas, Point bottom_left, double pixels_per_metre, double max_pixels, double font_size) {
    const double metres = ScaleBarLength(pixels_per_metre, max_pixels);
    if (metres <= 0.0) return;
    const double length = metres * pixels_per_metre;
    const double h = 6.0;
    // The black and white halves meet at the middle, so half the labelled distance can be read off
    // too.
    canvas.FillRect(Rect{bottom_left.x, bottom_left.y - h, length / 2.0, h}, kBlack);
    canvas.FillRect(Rect{bottom_left.x + length / 2.0, bottom_left.y - h, length / 2.0, h}, kWhite);
    canvas.StrokeRect(Rect{bottom_left.x, bottom_left.y - h, length, h}, LineStyle{kBlack, 1.0, {}});
    const TextStyle text{font_size, kBlack, false, HorizontalAlign::Centre, VerticalAlign::Bottom, 0.0};
    canvas.Text({bottom_left.x + length / 2.0, bottom_left.y - h - 3.0}, ScaleBarLabel(metres), text);
}

}  // namespace kuvo3::drawing
