#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "drawing/colour.h"

struct _cairo;
struct _cairo_surface;

namespace kuvo3::drawing {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct Size {
    double width = 0.0;
    double height = 0.0;
};

struct LineStyle {
    Colour colour = kBlack;
    double width = 1.0;
    std::vector<double> dashes;  // on/off lengths; empty for a solid line
};

enum class MarkerShape { Circle, Square, Diamond, TriangleUp, Cross };

struct MarkerStyle {
    MarkerShape shape = MarkerShape::Circle;
    double size = 6.0;  // the marker's width in pixels
    Colour fill = kBlue;
    Colour outline = kBlack;
    double outline_width = 0.5;  // 0 for none
};

enum class HorizontalAlign { Left, Centre, Right };
enum class VerticalAlign { Top, Middle, Baseline, Bottom };

struct TextStyle {
    double size = 12.0;  // pixels
    Colour colour = kBlack;
    bool bold = false;
    HorizontalAlign horizontal = HorizontalAlign::Left;
    VerticalAlign vertical = VerticalAlign::Baseline;
    double angle_degrees = 0.0;  // counter-clockwise, about the anchor point
};

// An image of width x height premultiplied ARGB pixels, row 0 at the top.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// A picture being drawn: an ARGB image surface in pixels, origin at the top left, y down.
// Owns its surface and drawing context; movable, not copyable.
class Canvas {
public:
    // A canvas of the given size filled with background. Fails for a size below 1 or
    // above 16384 pixels, or when the surface cannot be made.
    static Result<Canvas> Create(int width, int height, Colour background = kWhite);

    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas();

    int width() const { return width_; }
    int height() const { return height_; }

    void FillRect(const Rect& rect, Colour colour);
    void StrokeRect(const Rect& rect, const LineStyle& style);
    void Line(Point from, Point to, const LineStyle& style);
    void Polyline(std::span<const Point> points, const LineStyle& style);
    void FillPolygon(std::span<const Point> points, Colour colour);
    void Marker(Point centre, const MarkerStyle& style);

    // Text anchored at a point by the style's alignment. One line; no wrapping.
    void Text(Point anchor, std::string_view text, const TextStyle& style);
    // The extent of the text in the style (its ink width and the font's line height).
    Size MeasureText(std::string_view text, const TextStyle& style) const;

    // Draws a pixel image scaled into dest; nearest neighbour unless smooth.
    void DrawImage(const PixelImage& image, const Rect& dest, bool smooth = false);

    // Limits drawing to rect until ResetClip.
    void ClipTo(const Rect& rect);
    void ResetClip();

    // The colour of one pixel (for checks); transparent outside the canvas.
    Colour PixelAt(int x, int y) const;

    // The picture as PNG bytes.
    Result<std::string> EncodePng() const;
    // Writes the picture as a PNG file, replacing it; gives the number of bytes written.
    Result<std::size_t> WritePng(const std::filesystem::path& path) const;

private:
    struct SurfaceDeleter {
        void operator()(_cairo_surface* surface) const;
    };
    struct ContextDeleter {
        void operator()(_cairo* context) const;
    };

    Canvas(std::unique_ptr<_cairo_surface, SurfaceDeleter> surface, std::unique_ptr<_cairo, ContextDeleter> context,
           int width, int height);

    void SetLineStyle(const LineStyle& style);

    std::unique_ptr<_cairo_surface, SurfaceDeleter> surface_;
    std::unique_ptr<_cairo, ContextDeleter> context_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace kuvo3::drawing
