#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace kuvo3::drawing {

// Encodes `width` x `height` pixels of premultiplied ARGB (32 bits each, native order;
// rows `stride` bytes apart, as cairo keeps them) as a PNG of straight 8-bit RGBA, each
// colour divided by its alpha as cairo's own writer divides it (the same picture), with
// a fast compression: the pictures are quick-looks and reports, written often.
Result<std::string> EncodeArgbAsPng(const unsigned char* pixels, int width, int height, int stride);

}  // namespace kuvo3::drawing
