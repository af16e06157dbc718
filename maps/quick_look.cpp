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

    drawing::AxisRange range{INFINITY, -INFINITY};
    for (const float v : *values) {
        if (std::isnan(v)) continue;
        range.min = std::min(range.min, static_cast<double>(v));
        range.max = std::max(range.max, static_cast<double>(v));
    }
    if (!(range.min <= range.max)) range = {0.0, 1.0};

    const drawing::ColourRamp ramp = drawing::ColourRamp::Viridis();
    drawing::PixelImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(values->size());
    for (std::size_t i = 0; i < values->size(); ++i) {
        const float v = (*values)[i];
        image.pixels[i] = std::isnan(v) ? drawing::ToPremultipliedArgb(drawing::kTransparent)
                                        : drawing::ToPremultipliedArgb(ramp.AtValue(v, range.min, range.max));
    }

    const double map_width = static_cast<double>(width * enlarge);
    const double map_height = static_cast<double>(height * enlarge);
    const int canvas_width = static_cast<int>(kMargin * 2 + map_width + kLegendWidth);
    const int canvas_height = static_cast<int>(kTitleHeight + map_height + kScaleBarHeight + kMargin);
    auto canvas = drawing::Canvas::Create(canvas_width, std::max(canvas_height, 360), drawing::kTransparent);
    if (!canvas) return Failure{canvas.error()};

    drawing::TextStyle title;
    title.size = 15;
    title.bold = true;
    canvas->Text({kMargin, kTitleHeight - 12}, std::string(layer.name) + ": " + std::string(layer.meaning), title);
    const drawing::Rect map{kMargin, kTitleHeight, map_width, map_height};
    canvas->DrawImage(image, map);
    canvas->StrokeRect(map, drawing::LineStyle{drawing::kGrey, 1.0, {}});

    const double bar_height = std::min(map_height, 260.0);
    drawing::DrawColourBar(*canvas, {map.x + map.width + 24, map.y + 18, 18, std::max(bar_height - 18, 60.0)}, ramp,
                           range, std::string(layer.name) + " (" + std::string(layer.unit) + ")");
    DrawNorthArrow(*canvas, {map.x + map.width + 110, map.y + std::max(bar_height, 78.0) + 24});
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
