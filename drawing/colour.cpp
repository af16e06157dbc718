/*
 * Converts between straight floating-point colours and premultiplied 32-bit pixels, rounding each
 * channel to 8 bits one way and dividing the alpha back out the other.
 */
#include "drawing/colour.h"

#include <algorithm>
#include <cmath>

namespace kuvo3::drawing {

namespace {

std::uint32_t Channel(double value) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::uint32_t ToPremultipliedArgb(const Colour& colour) {
    const double a = std::clamp(colour.alpha, 0.0, 1.0);
    return (Channel(a) << 24) | (Channel(colour.red * a) << 16) | (Channel(colour.green * a) << 8) |
           Channel(colour.blue * a);
}

Colour FromPremultipliedArgb(std::uint32_t pixel) {
    const double a = static_cast<double>((pixel >> 24) & 0xFFu) / 255.0;
    // A fully transparent pixel keeps no hue, and there is no alpha to divide by.
    if (a == 0.0) return kTransparent;
    // A channel larger than its alpha is held at 1.
    const auto straight = [a](std::uint32_t c) { return std::min(1.0, static_cast<double>(c & 0xFFu) / 255.0 / a); };
    return Colour{straight(pixel >> 16), straight(pixel >> 8), straight(pixel), a};
}

}  // namespace kuvo3::drawing
