/*
 * Draws shapes, text and images into an in-memory cairo surface and encodes the result as PNG.
 * Create checks the size, makes surface and context and paints the background before it hands the
 * canvas out. The drawing calls share that one context, where colour, line width and dashes
 * outlast the call that set them, so each call sets what it needs before it fills or strokes. A
 * clip from ClipTo also stays in force until it is replaced or reset. PixelAt and EncodePng flush
 * the surface before reading its bytes, and WritePng puts the encoded bytes in a file.
 */
#include "drawing/canvas.h"

#include "drawing/png_encoder.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <utility>

namespace kuvo3::drawing {

namespace {

// At four bytes a pixel, the largest square picture takes 16384 x 16384 x 4 bytes, which is 1 GiB.
constexpr int kMaxSide = 16384;
constexpr const char* kFontFamily = "DejaVu Sans";

void SetColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

void SetFont(cairo_t* cr, const TextStyle& style) {
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, style.size);
}

}  // namespace

void Canvas::SurfaceDeleter::operator()(_cairo_surface* surface) const { cairo_surface_destroy(surface); }
void Canvas::ContextDeleter::operator()(_cairo* context) const { cairo_destroy(context); }

Canvas::Canvas(std::unique_ptr<_cairo_surface, SurfaceDeleter> surface,
               std::unique_ptr<_cairo, ContextDeleter> context, int width, int height)
    : surface_(std::move(surface)), context_(std::move(context)), width_(width), height_(height) {}

Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;
Canvas::~Canvas() = default;

Result<Canvas> Canvas::Create(int width, int height, Colour background) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return Failure{"A picture of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels cannot be drawn (1 to " + std::to_string(kMaxSide) + " pixels a side)."};
    }
    std::unique_ptr<_cairo_surface, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports a failed creation through the status of the object it returns, not through a
    // null pointer, so surface and context are each checked by status.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return Failure{std::string("The picture's surface cannot be made: ") +
                       cairo_status_to_string(cairo_surface_status(surface.get()))};
    }
    std::unique_ptr<_cairo, ContextDeleter> context(cairo_create(surface.get()));
    if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
        return Failure{std::string("The picture's drawing context cannot be made: ") +
                       cairo_status_to_string(cairo_status(context.get()))};
    }
    Canvas canvas(std::move(surface), std::move(context), width, height);
    cairo_t* cr = canvas.context_.get();
    // SOURCE replaces the pixels, alpha included, so a translucent background is stored as given.
    // OVER must be put back afterwards, or later translucent shapes would overwrite what lies
    // beneath them instead of blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetColour(cr, background);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    return canvas;
}

void Canvas::SetLineStyle(const LineStyle& style) {
    cairo_t* cr = context_.get();
    SetColour(cr, style.colour);
    cairo_set_line_width(cr, style.width);
    // An empty dash list passes a count of 0, which turns dashing off; without this call a solid
    // line would inherit the dashes of the line before it.
    cairo_set_dash(cr, style.dashes.data(), static_cast<int>(style.dashes.size()), 0.0);
}

void Canvas::FillRect(const Rect& rect, Colour colour) {
    cairo_t* cr = context_.get();
    SetColour(cr, colour);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(cr);
}

void Canvas::StrokeRect(const Rect& rect, const LineStyle& style) {
    cairo_t* cr = context_.get();
    SetLineStyle(style);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_stroke(cr);
}

void Canvas::Line(Point from, Point to, const LineStyle& style) {
    const Point points[] = {from, to};
    Polyline(points, style);
}

void Canvas::Polyline(std::span<const Point> points, const LineStyle& style) {
    // One point gives no segment to stroke, so such input draws nothing and leaves the context's
    // line style as it was.
    if (points.size() < 2) return;
    cairo_t* cr = context_.get();
    SetLineStyle(style);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_stroke(cr);
}

void Canvas::FillPolygon(std::span<const Point> points, Colour colour) {
    if (points.size() < 3) return;
    cairo_t* cr = context_.get();
    SetColour(cr, colour);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Builds the outline of a closed shape as the current path, then fills and perhaps strokes it in
// the shared code after the switch. The outline is centred on the edge, so a square of size 8 with
// an outline of 1 covers 9 pixels across.
void Canvas::Marker(Point c, const MarkerStyle& style) {
    cairo_t* cr = context_.get();
    const double r = style.size / 2.0;
    switch (style.shape) {
        case MarkerShape::Circle:
            // Without a new sub-path, cairo would join any current point to the start of the arc
            // with a straight line.
            cairo_new_sub_path(cr);
            cairo_arc(cr, c.x, c.y, r, 0.0, 2.0 * std::numbers::pi);
            break;
        case MarkerShape::Square:
            cairo_rectangle(cr, c.x - r, c.y - r, style.size, style.size);
            break;
        case MarkerShape::Diamond:
            cairo_move_to(cr, c.x, c.y - r);
            cairo_line_to(cr, c.x + r, c.y);
            cairo_line_to(cr, c.x, c.y + r);
            cairo_line_to(cr, c.x - r, c.y);
            cairo_close_path(cr);
            break;
        case MarkerShape::TriangleUp:
            // Canvas y grows downwards, so subtracting r puts the apex at the top.
            cairo_move_to(cr, c.x, c.y - r);
            cairo_line_to(cr, c.x + r, c.y + r);
            cairo_line_to(cr, c.x - r, c.y + r);
            cairo_close_path(cr);
            break;
        // A cross has no area to fill: it is stroked in the fill colour and returns before the
        // shared fill. Its line is three times the outline width but at least 1, so 0.5 gives 1.5
        // and 0.2 gives 1.
        case MarkerShape::Cross: {
            LineStyle line{style.fill, std::max(1.0, style.outline_width * 3.0), {}};
            SetLineStyle(line);
            cairo_move_to(cr, c.x - r, c.y - r);
            cairo_line_to(cr, c.x + r, c.y + r);
            cairo_move_to(cr, c.x - r, c.y + r);
            cairo_line_to(cr, c.x + r, c.y - r);
            cairo_stroke(cr);
            return;
        }
    }
    SetColour(cr, style.fill);
    if (style.outline_width > 0.0) {
        // Preserving keeps the path for the stroke that follows; a plain fill would clear it and
        // the outline would vanish.
        cairo_fill_preserve(cr);
        SetLineStyle(LineStyle{style.outline, style.outline_width, {}});
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

void Canvas::Text(Point anchor, std::string_view text, const TextStyle& style) {
    cairo_t* cr = context_.get();
    // Cairo needs a terminated string, which a string_view does not promise.
    const std::string owned(text);
    SetFont(cr, style);
    cairo_text_extents_t ink;
    cairo_text_extents(cr, owned.c_str(), &ink);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    double dx = 0.0;
    if (style.horizontal == HorizontalAlign::Centre) dx = -ink.x_advance / 2.0;
    if (style.horizontal == HorizontalAlign::Right) dx = -ink.x_advance;
    // The vertical offset uses the font's ascent and descent, not the ink of this text, so labels
    // with and without descenders share a baseline. With ascent 12 and descent 4, Top moves the
    // baseline down 12, Middle down 4 and Bottom up 4.
    double dy = 0.0;
    if (style.vertical == VerticalAlign::Top) dy = font.ascent;
    if (style.vertical == VerticalAlign::Middle) dy = (font.ascent - font.descent) / 2.0;
    if (style.vertical == VerticalAlign::Bottom) dy = -font.descent;
    cairo_save(cr);
    // Moving the origin to the anchor before rotating makes the text turn about the anchor, with
    // the alignment offsets turning along. Cairo's positive angles run clockwise on screen, so the
    // minus sign makes 90 degrees read upwards.
    cairo_translate(cr, anchor.x, anchor.y);
    cairo_rotate(cr, -style.angle_degrees * std::numbers::pi / 180.0);
    SetColour(cr, style.colour);
    cairo_move_to(cr, dx, dy);
    cairo_show_text(cr, owned.c_str());
    // Showing text leaves a current point behind, and cairo_restore does not bring back the path,
    // so it is cleared here.
    cairo_new_path(cr);
    cairo_restore(cr);
}

// The width is the advance, which counts spaces at the ends, and the height depends on the font
// alone. The style's angle is ignored, and the save and restore keep the context's font unchanged.
Size Canvas::MeasureText(std::string_view text, const TextStyle& style) const {
    cairo_t* cr = context_.get();
    const std::string owned(text);
    cairo_save(cr);
    SetFont(cr, style);
    cairo_text_extents_t ink;
    cairo_text_extents(cr, owned.c_str(), &ink);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_restore(cr);
    return Size{ink.x_advance, font.ascent + font.descent};
}

void Canvas::DrawImage(const PixelImage& image, const Rect& dest, bool smooth) {
    // An empty image, or one whose pixel count disagrees with its sides, is skipped silently;
    // cairo would otherwise read past the vector's end.
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width);
    // The vector holds its rows without padding, so the stride must be exactly four bytes a pixel.
    if (stride != image.width * 4) return;
    // Cairo only reads the pixels; the surface lives for this call.
    std::unique_ptr<_cairo_surface, SurfaceDeleter> source(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32,
        image.width, image.height, stride));
    if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) return;
    cairo_t* cr = context_.get();
    cairo_save(cr);
    // The clip is set before the scaling, while coordinates are still the canvas's own. It narrows
    // a clip already set by ClipTo.
    cairo_rectangle(cr, dest.x, dest.y, dest.width, dest.height);
    cairo_clip(cr);
    cairo_translate(cr, dest.x, dest.y);
    // An image 50 pixels wide in a dest 200 wide is scaled by 4; the two axes scale separately, so
    // proportions may change.
    cairo_scale(cr, dest.width / image.width, dest.height / image.height);
    cairo_set_source_surface(cr, source.get(), 0.0, 0.0);
    cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    // Besides undoing clip and scaling, this drops the context's hold on the source surface, whose
    // pixels belong to the caller.
    cairo_restore(cr);
}

void Canvas::ClipTo(const Rect& rect) {
    cairo_t* cr = context_.get();
    // Cairo intersects a new clip with the old one, so the reset is what lets this rectangle
    // replace the last.
    cairo_reset_clip(cr);
    cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
    cairo_clip(cr);
}

void Canvas::ResetClip() { cairo_reset_clip(context_.get()); }

Colour Canvas::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kTransparent;
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    std::uint32_t pixel = 0;
    // Each row starts a stride after the one before: with a stride of 400, pixel (3, 2) lies at
    // byte 2 x 400 + 3 x 4 = 812.
    std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4, 4);
    return FromPremultipliedArgb(pixel);
}

Result<std::string> Canvas::EncodePng() const {
    cairo_surface_flush(surface_.get());
    if (const cairo_status_t status = cairo_surface_status(surface_.get()); status != CAIRO_STATUS_SUCCESS) {
        return Failure{std::string("The picture cannot be encoded as PNG: ") + cairo_status_to_string(status)};
    }
    return EncodeArgbAsPng(cairo_image_surface_get_data(surface_.get()), cairo_image_surface_get_width(surface_.get()),
                           cairo_image_surface_get_height(surface_.get()),
                           cairo_image_surface_get_stride(surface_.get()));
}

Result<std::size_t> Canvas::WritePng(const std::filesystem::path& path) const {
    // Encoding comes before the file is opened, so a failed encoding leaves an existing picture
    // untouched.
    Result<std::string> png = EncodePng();
    if (!png) return Failure{png.error()};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Failure{"Cannot write the picture " + path.string() + ": the file cannot be created."};
    out.write(png->data(), static_cast<std::streamsize>(png->size()));
    // Closing writes out what the stream still buffers, so the check after it also catches a disk
    // that fills up at the end.
    out.close();
    if (!out) return Failure{"Cannot write the picture " + path.string() + ": writing failed."};
    return png->size();
}

}  // namespace kuvo3::drawing

#if defined(__SANITIZE_ADDRESS__)
// Under LeakSanitizer: fontconfig, behind cairo's text, keeps the font patterns it has
// matched for the life of the process and never frees them; they are not this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Keeps LeakSanitizer from printing its list of matched suppressions.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
