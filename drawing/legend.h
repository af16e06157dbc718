#pragma once

#include <string>

#include "drawing/axes.h"
#include "drawing/colour_ramp.h"

namespace kuvo3::drawing {

// A vertical colour bar in bar (low values at the bottom) with ticks and their labels
// on its right and a label above it.
void DrawColourBar(Canvas& canvas, const Rect& bar, const ColourRamp& ramp, const AxisRange& values,
                   const std::string& label, double font_size = 11.0);

// The length in metres of a scale bar: 1, 2 or 5 times a power of ten, as long as
// fits in max_pixels at the given pixels per metre (0 when nothing fits).
double ScaleBarLength(double pixels_per_metre, double max_pixels);

// The length written for a scale bar ("50 m", "2 km").
std::string ScaleBarLabel(double metres);

// A scale bar whose left end stands at bottom_left, at most max_pixels long.
void DrawScaleBar(Canvas& canvas, Point bottom_left, double pixels_per_metre, double max_pixels,
                  double font_size = 11.0);

}  // namespace kuvo3::drawing
