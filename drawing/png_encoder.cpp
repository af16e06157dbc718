#include "drawing/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace kuvo3::drawing {
namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
    bytes->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// One row of premultiplied ARGB as straight RGBA.
void Unpremultiply(const unsigned char* from, int width, unsigned char* to) {
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, from + 4 * x, sizeof(pixel));
        const std::uint32_t alpha = pixel >> 24;
        unsigned char* out = to + 4 * x;
        if (alpha == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        out[0] = static_cast<unsigned char>((((pixel >> 16) & 0xFFu) * 255 + alpha / 2) / alpha);
        out[1] = static_cast<unsigned char>((((pixel >> 8) & 0xFFu) * 255 + alpha / 2) / alpha);
        out[2] = static_cast<unsigned char>(((pixel & 0xFFu) * 255 + alpha / 2) / alpha);
        out[3] = static_cast<unsigned char>(alpha);
    }
}

// libpng reports a failure by a jump out of the call; nothing with a destructor lives
// between setjmp and the calls that may jump.
bool Encode(const unsigned char* pixels, int width, int height, int stride, std::string& bytes,
            std::vector<unsigned char>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, AppendToString, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The differences to the left (maps and charts are runs of flat colour) and a fast
    // deflate: a few times quicker than trying every filter at the default level.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 2);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        Unpremultiply(pixels + static_cast<std::ptrdiff_t>(y) * stride, width, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Result<std::string> EncodeArgbAsPng(const unsigned char* pixels, int width, int height, int stride) {
    if (width <= 0 || height <= 0) return Failure{"The picture cannot be encoded as PNG: it has no pixels."};
    std::string bytes;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
    if (!Encode(pixels, width, height, stride, bytes, row)) {
        return Failure{"The picture cannot be encoded as PNG: the PNG library failed."};
    }
    return bytes;
}

}  // namespace kuvo3::drawing
