#pragma once

#include <cstdint>

namespace kuvo3::drawing {

// A colour with straight (not premultiplied) components from 0 to 1.
struct Colour {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
};

inline constexpr Colour kBlack{0.0, 0.0, 0.0};
inline constexpr Colour kWhite{1.0, 1.0, 1.0};
inline constexpr Colour kGrey{0.55, 0.55, 0.55};
inline constexpr Colour kLightGrey{0.88, 0.88, 0.88};
inline constexpr Colour kRed{0.80, 0.15, 0.15};
inline constexpr Colour kBlue{0.15, 0.35, 0.75};
inline constexpr Colour kTransparent{0.0, 0.0, 0.0, 0.0};

// The colour as one premultiplied 32-bit ARGB pixel, the layout of an image surface.
std::uint32_t ToPremultipliedArgb(const Colour& colour);

// The colour of a premultiplied 32-bit ARGB pixel.
Colour FromPremultipliedArgb(std::uint32_t pixel);

}  // namespace kuvo3::drawing
