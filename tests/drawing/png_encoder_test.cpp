/*
 * Checks that EncodeArgbAsPng and cairo's own PNG writer give pictures that decode to the same
 * pixels. The test paints one ARGB32 surface, encodes it both ways into strings and reads each
 * back through Decoded. Cairo reaches the strings through two callbacks that find their state
 * behind the closure pointer: ReadPng a PngReader with its read position, AppendPng the string it
 * extends.
 */
#include "drawing/png_encoder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kuvo3::drawing {
namespace {

struct PngReader {
    const std::string* bytes;
    std::size_t at = 0;
};

// Hands over all `length` bytes or fails, never a part of them, so a PNG cut short shows as an
// error status on the surface in Decoded.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->at + length > reader->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The premultiplied pixels that cairo reads back from `png`, row after row.
std::vector<std::uint32_t> Decoded(const std::string& png, int& width, int& height) {
    PngReader reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    // EXPECT, not ASSERT: GoogleTest's ASSERT macros return without a value and fit only void
    // functions.
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = cairo_image_surface_get_data(surface) + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + 4 * x, sizeof(pixel));
            pixels.push_back(pixel);
        }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

// Every alpha, with colours that premultiplying rounds, opaque and clear pixels among them:
// the encoder's picture reads back as the one cairo's own writer gives.
TEST(PngEncoder, GivesThePictureCairosWriterGives) {
    constexpr int kWidth = 37;
    constexpr int kHeight = 29;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    const int stride = cairo_image_surface_get_stride(surface);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t alpha = static_cast<std::uint32_t>((x * 7 + y * 11) % 256);
            const auto channel = [alpha](std::uint32_t c) { return c * alpha / 255; };
            const auto ux = static_cast<std::uint32_t>(x);
            const auto uy = static_cast<std::uint32_t>(y);
            // No channel exceeds its alpha, as premultiplied pixels require. At x = 10, y = 5
            // alpha is 70 + 55 = 125, and the channels 130, 85 and 50 become 63, 41 and 24: the
            // pixel 0x7D3F2918.
            const std::uint32_t pixel = (alpha << 24) | (channel((ux * 13u) % 256u) << 16) |
                                        (channel((uy * 17u) % 256u) << 8) | channel((ux * uy) % 256u);
            std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, &pixel, sizeof(pixel));
        }
    }
    cairo_surface_mark_dirty(surface);
    std::string by_cairo;
    ASSERT_EQ(cairo_surface_write_to_png_stream(surface, AppendPng, &by_cairo), CAIRO_STATUS_SUCCESS);
    const Result<std::string> ours = EncodeArgbAsPng(data, kWidth, kHeight, stride);
    // `data` belongs to the surface, so the surface must outlive the encoder's reading of it.
    cairo_surface_destroy(surface);
    ASSERT_TRUE(ours.ok()) << ours.error();

    int width = 0, height = 0, cairo_width = 0, cairo_height = 0;
    // Pixels are compared, not file bytes: two PNGs of one picture may differ in filtering and
    // compression.
    const std::vector<std::uint32_t> decoded = Decoded(*ours, width, height);
    const std::vector<std::uint32_t> expected = Decoded(by_cairo, cairo_width, cairo_height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(decoded, expected);

    EXPECT_FALSE(EncodeArgbAsPng(nullptr, 0, 3, 0).ok());
}

}  // namespace
}  // namespace kuvo3::drawing
