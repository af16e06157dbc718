/*
 * Turns a number into a colour by mixing linearly between the two stops around it. The constructor
 * brings the stop list into the form the lookup relies on: at least two stops, the first at 0 and
 * the last at 1. AtValue rescales a data value to that range and leaves clamping and NaN to At.
 */
#include "drawing/colour_ramp.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kuvo3::drawing {

ColourRamp::ColourRamp(std::vector<Stop> stops) : stops_(std::move(stops)) {
    if (stops_.empty()) stops_ = {{0.0, kBlack}, {1.0, kBlack}};
    // A lone stop is doubled so that the two ends can be set to 0 and 1 separately, giving one
    // colour throughout.
    if (stops_.size() == 1) stops_.push_back(stops_.front());
    stops_.front().position = 0.0;
    stops_.back().position = 1.0;
}

ColourRamp ColourRamp::Viridis() {
    return ColourRamp({{0.00, {0.267, 0.005, 0.329}},
                       {0.25, {0.229, 0.322, 0.546}},
                       {0.50, {0.128, 0.567, 0.551}},
                       {0.75, {0.369, 0.789, 0.383}},
                       {1.00, {0.993, 0.906, 0.144}}});
}

ColourRamp ColourRamp::Diverging() {
    return ColourRamp({{0.0, {0.129, 0.400, 0.674}},
                       {0.25, {0.570, 0.773, 0.871}},
                       {0.5, {0.969, 0.969, 0.969}},
                       {0.75, {0.957, 0.647, 0.510}},
                       {1.0, {0.698, 0.094, 0.169}}});
}

ColourRamp ColourRamp::Terrain() {
    return ColourRamp({{0.00, {0.20, 0.45, 0.25}},
                       {0.35, {0.55, 0.70, 0.35}},
                       {0.65, {0.65, 0.52, 0.35}},
                       {0.85, {0.55, 0.45, 0.40}},
                       {1.00, {1.00, 1.00, 1.00}}});
}

Colour ColourRamp::At(double t) const {
    if (std::isnan(t)) return kTransparent;
    t = std::clamp(t, 0.0, 1.0);
    // The search begins at the second stop, so there is always one before the match to mix from.
    // In Viridis, t = 0.3 finds the stop at 0.5, and f is (0.3 - 0.25) / 0.25 = 0.2.
    const auto upper = std::find_if(stops_.begin() + 1, stops_.end(), [t](const Stop& s) { return s.position >= t; });
    if (upper == stops_.end()) return stops_.back().colour;
    const Stop& hi = *upper;
    const Stop& lo = *(upper - 1);
    const double span = hi.position - lo.position;
    // With rising stops the span is zero only when the second also stands at 0 and t is 0; the
    // second one's colour is then used.
    const double f = span > 0.0 ? (t - lo.position) / span : 1.0;
    const auto mix = [f](double a, double b) { return a + (b - a) * f; };
    return Colour{mix(lo.colour.red, hi.colour.red), mix(lo.colour.green, hi.colour.green),
                  mix(lo.colour.blue, hi.colour.blue), mix(lo.colour.alpha, hi.colour.alpha)};
}

Colour ColourRamp::AtValue(double value, double low, double high) const {
    if (!(high != low)) return At(std::isnan(value) ? value : 0.5);
    // A low above high runs the ramp backwards: value 2 on a scale from 10 to 0 gives t = 0.8.
    return At((value - low) / (high - low));
}

}  // namespace kuvo3::drawing
