#include "maps/quick_look.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/system_paths.h"
#include "drawing/canvas.h"
#include "drawing/colour_ramp.h"
#include "drawing/legend.h"
#include "maps/gdal_raster.h"
#include "maps/pixel_quality.h"

namespace kuvo3 {
namespace {

// The map is drawn at most this many screen pixels on its longer side, and map pixels
// are enlarged to whole screen pixels when the map is small.
constexpr int kMapPixels = 640;
constexpr double kMargin = 24.0;
constexpr double kTitleHeight = 36.0;
constexpr double kLegendWidth = 150.0;
constexpr double kScaleBarHeight = 44.0;

// A north arrow: a filled point with "N" above it, its tip at `tip`.
void DrawNorthArrow(drawing::Canvas& canvas, drawing::Point tip) {
    const drawing::Point left{tip.x - 8, tip.y + 26};
    const drawing::Point notch{tip.x, tip.y + 19};
    const drawing::Point right{tip.x + 8, tip.y + 26};
    const drawing::Point half[] = {tip, left, notch};
    const drawing::Point other[] = {tip, notch, right};
    canvas.FillPolygon(half, drawing::kBlack);
    canvas.FillPolygon(other, drawing::kGrey);
    drawing::TextStyle style;
    style.size = 13;
    style.bold = true;
    style.horizontal = drawing::HorizontalAlign::Centre;
    style.vertical = drawing::VerticalAlign::Bottom;
    canvas.Text({tip.x, tip.y - 2}, "N", style);
}

// The marks of doubtful pixels: open land filled light grey, the survey's edge hatched in
// dark grey one way, implausible estimates hatched in red the other way.
constexpr int kHatchSpacing = 5;
constexpr drawing::Colour kEdgeHatch{0.25, 0.25, 0.25};
constexpr drawing::Colour kImplausibleHatch{0.85, 0.1, 0.1};

// The colour of screen pixel (x, y) of a map pixel of `colour` carrying `flags`.
std::uint32_t MarkedPixel(std::uint32_t colour, std::uint8_t flags, int x, int y) {
    if ((flags & kImplausibleFlag) != 0 && (x - y + 4 * kHatchSpacing) % kHatchSpacing == 0) {
        return drawing::ToPremultipliedArgb(kImplausibleHatch);
    }
    if ((flags & kEdgeFlag) != 0 && (x + y) % kHatchSpacing == 0) return drawing::ToPremultipliedArgb(kEdgeHatch);
    if ((flags & kOpenLandFlag) != 0) return drawing::ToPremultipliedArgb(drawing::kLightGrey);
    return colour;
}

// The legend of the marks, from `top_left` down; returns the y below it.
double DrawMarksLegend(drawing::Canvas& canvas, drawing::Point top_left) {
    drawing::TextStyle style;
    style.size = 11;
    style.vertical = drawing::VerticalAlign::Middle;
    const struct {
        std::uint8_t flags;
        const char* text;
    } entries[] = {{kOpenLandFlag, "open land (no trees)"}, {kEdgeFlag, "survey edge"}, {kImplausibleFlag, "implausible"}};
    constexpr int kSwatch = 14;
    double y = top_left.y;
    for (const auto& entry : entries) {
        drawing::PixelImage swatch;
        swatch.width = kSwatch;
        swatch.height = kSwatch;
        swatch.pixels.resize(static_cast<std::size_t>(kSwatch * kSwatch));
        for (int sy = 0; sy < kSwatch; ++sy) {
            for (int sx = 0; sx < kSwatch; ++sx) {
                swatch.pixels[static_cast<std::size_t>(sy * kSwatch + sx)] =
                    MarkedPixel(drawing::ToPremultipliedArgb(drawing::kWhite), entry.flags, sx, sy);
            }
        }
        const drawing::Rect box{top_left.x, y, kSwatch, kSwatch};
        canvas.DrawImage(swatch, box);
        canvas.StrokeRect(box, drawing::LineStyle{drawing::kGrey, 1.0, {}});
        canvas.Text({top_left.x + kSwatch + 6, y + kSwatch / 2.0}, entry.text, style);
        y += kSwatch + 8;
    }
    return y;
}

}  // namespace

std::optional<Failure> WriteQuickLook(const std::filesystem::path& folder, const MapLayer& layer,
                                      std::string_view extension) {
    const std::filesystem::path source = folder / (std::string(layer.name) + std::string(extension));
    auto dataset = GdalDataset::Open(source);
    if (!dataset) return Failure{dataset.error()};
    const int columns = dataset->columns();
    const int rows = dataset->rows();
    const double cell = dataset->transform()[1];
    // Shown size: enlarged by a whole factor when small, resampled by GDAL (from the
    // overviews) when large.
    const int longer = std::max(columns, rows);
    const int enlarge = std::max(1, kMapPixels / std::max(longer, 1));
    const double shrink = longer > kMapPixels ? static_cast<double>(longer) / kMapPixels : 1.0;
    const int width = std::max(1, static_cast<int>(std::lround(columns / shrink)));
    const int height = std::max(1, static_cast<int>(std::lround(rows / shrink)));
    auto values = dataset->ReadResampled(width, height);
    if (!values) return Failure{values.error()};
    // The quality flags beside the layer, where the map has them.
    std::vector<float> flags;
    // (A join writes them as one GeoTIFF beside the layers' mosaics.)
    std::filesystem::path quality_path = folder / (std::string(kQualityLayer.name) + std::string(extension));
    std::error_code exists_error;
    if (!std::filesystem::is_regular_file(quality_path, exists_error)) {
        quality_path = folder / (std::string(kQualityLayer.name) + ".tif");
    }
    if (std::filesystem::is_regular_file(quality_path, exists_error)) {
        auto quality = GdalDataset::Open(quality_path);
        if (!quality) return Failure{quality.error()};
        auto read = quality->ReadResampled(width, height);
        if (!read) return Failure{read.error()};
        flags = std::move(*read);
    }

    drawing::AxisRange range{INFINITY, -INFINITY};
    for (const float v : *values) {
        if (std::isnan(v)) continue;
        range.min = std::min(range.min, static_cast<double>(v));
        range.max = std::max(range.max, static_cast<double>(v));
    }
    if (!(range.min <= range.max)) range = {0.0, 1.0};

    const drawing::ColourRamp ramp = drawing::ColourRamp::Viridis();
    // Drawn at the shown size, so that the marks' hatching is one screen pixel wide.
    drawing::PixelImage image;
    image.width = width * enlarge;
    image.height = height * enlarge;
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    // Each value's colour once, for the screen pixels it is enlarged to.
    std::vector<std::uint32_t> colours(values->size());
    for (std::size_t i = 0; i < values->size(); ++i) {
        const float v = (*values)[i];
        colours[i] = std::isnan(v) ? drawing::ToPremultipliedArgb(drawing::kTransparent)
                                   : drawing::ToPremultipliedArgb(ramp.AtValue(v, range.min, range.max));
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y / enlarge) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x / enlarge);
            std::uint32_t colour = colours[i];
            if (!flags.empty()) colour = MarkedPixel(colour, static_cast<std::uint8_t>(flags[i]), x, y);
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] =
                colour;
        }
    }

    const double map_width = static_cast<double>(width * enlarge);
    const double map_height = static_cast<double>(height * enlarge);
    const int canvas_width = static_cast<int>(kMargin * 2 + map_width + kLegendWidth);
    const int canvas_height = static_cast<int>(kTitleHeight + map_height + kScaleBarHeight + kMargin);
    const double bar_height = std::min(map_height, 260.0);
    const double arrow_y = kTitleHeight + std::max(bar_height, 78.0) + 24;
    const double marks_y = arrow_y + 44;
    const int marks_bottom = flags.empty() ? 0 : static_cast<int>(marks_y + 3 * 22 + kMargin);
    auto canvas = drawing::Canvas::Create(canvas_width, std::max({canvas_height, 360, marks_bottom}), drawing::kTransparent);
    if (!canvas) return Failure{canvas.error()};

    drawing::TextStyle title;
    title.size = 15;
    title.bold = true;
    canvas->Text({kMargin, kTitleHeight - 12}, std::string(layer.name) + ": " + std::string(layer.meaning), title);
    const drawing::Rect map{kMargin, kTitleHeight, map_width, map_height};
    canvas->DrawImage(image, map);
    canvas->StrokeRect(map, drawing::LineStyle{drawing::kGrey, 1.0, {}});

    drawing::DrawColourBar(*canvas, {map.x + map.width + 24, map.y + 18, 18, std::max(bar_height - 18, 60.0)}, ramp,
                           range, std::string(layer.name) + " (" + std::string(layer.unit) + ")");
    DrawNorthArrow(*canvas, {map.x + map.width + 110, arrow_y});
    if (!flags.empty()) DrawMarksLegend(*canvas, {map.x + map.width + 24, marks_y});
    const double pixels_per_metre = map_width / (columns * cell);
    drawing::DrawScaleBar(*canvas, {map.x, map.y + map.height + 30}, pixels_per_metre, std::min(map_width, 240.0));

    // Written under a temporary name and renamed when complete, as the GeoTIFFs are, so a
    // run that is killed leaves no half-written picture.
    const std::filesystem::path path = folder / (std::string(layer.name) + ".png");
    std::filesystem::path partial = path;
    partial += ".partial";
    auto written = canvas->WritePng(partial);
    std::error_code error;
    if (!written) {
        std::filesystem::remove(partial, error);
        return Failure{written.error()};
    }
    std::filesystem::rename(partial, path, error);
    if (error) {
        const std::string cause = error.message();
        std::filesystem::remove(partial, error);
        return Failure{"Cannot rename " + DisplayPath(partial) + " to " + DisplayPath(path) + ": " + cause + "."};
    }
    return std::nullopt;
}

}  // namespace kuvo3
