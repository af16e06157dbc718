/*
 * Finds the rasters of a maps folder and turns one of them into a coloured picture with its place
 * on the map. Reading goes in two passes over the same values: the first finds the smallest and
 * largest, the second colours the pixels against that range. Failures to open or read are handed
 * back to the caller as a Failure.
 */
#include "app/window/map_layer_image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "common/system_paths.h"
#include "maps/gdal_raster.h"

namespace kuvo3::window {

Result<LayerImage> ReadMapLayer(const std::filesystem::path& path) {
    auto dataset = GdalDataset::Open(path);
    if (!dataset) return Failure{dataset.error()};
    const std::int32_t columns = dataset->columns();
    const std::int32_t rows = dataset->rows();
    if (columns <= 0 || rows <= 0) return Failure{"The map layer " + DisplayPath(path) + " holds no pixels."};
    // Read at most kLargestLayerSide pixels along the longer side.
    const double shrink = std::max(1.0, static_cast<double>(std::max(columns, rows)) / kLargestLayerSide);
    // A 4096 x 1000 raster has shrink 2 and is read as 2048 x 500. Rounding up keeps a very narrow
    // raster at least one pixel wide.
    const auto width = static_cast<std::int32_t>(std::ceil(columns / shrink));
    const auto height = static_cast<std::int32_t>(std::ceil(rows / shrink));
    auto values = width == columns && height == rows ? dataset->ReadAll() : dataset->ReadResampled(width, height);
    if (!values) return Failure{values.error()};

    LayerImage layer;
    layer.name = QString::fromStdString(path.stem().string());
    layer.min = std::numeric_limits<double>::infinity();
    layer.max = -std::numeric_limits<double>::infinity();
    for (const float v : *values) {
        if (!std::isfinite(v)) continue;
        layer.min = std::min(layer.min, static_cast<double>(v));
        layer.max = std::max(layer.max, static_cast<double>(v));
    }
    layer.image = QImage(width, height, QImage::Format_ARGB32);
    layer.image.fill(Qt::transparent);
    // The minimum is still infinite when no finite value was found; the picture then stays
    // transparent and the range becomes 0 to 0.
    if (std::isfinite(layer.min)) {
        for (std::int32_t r = 0; r < height; ++r) {
            for (std::int32_t c = 0; c < width; ++c) {
                const float v = (*values)[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                                          static_cast<std::size_t>(c)];
                if (std::isfinite(v)) layer.image.setPixelColor(c, r, RampColour(v, layer.min, layer.max));
            }
        }
    } else {
        layer.min = layer.max = 0;
    }
    const GeoTransform t = dataset->transform();
    const double x0 = t[0];
    const double y0 = t[3];
    // The full raster size is used, not the reduced picture size, because the transform is per
    // raster pixel. Its row step is negative in a north-up raster, so the corners are put in order
    // below.
    const double x1 = t[0] + t[1] * columns;
    const double y1 = t[3] + t[5] * rows;
    layer.extent = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    return layer;
}

std::vector<std::filesystem::path> MapLayerFiles(const std::filesystem::path& maps_dir) {
    std::vector<std::filesystem::path> tifs;
    std::vector<std::filesystem::path> vrts;
    std::error_code error;
    // The error_code forms do not throw: a missing folder ends the loop at once and gives an empty
    // list.
    for (auto it = std::filesystem::directory_iterator(maps_dir, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        // A separate error code, so that one entry that cannot be examined is skipped without
        // ending the loop.
        std::error_code kind_error;
        if (!std::filesystem::is_regular_file(path, kind_error)) continue;  // follows the set's links
        if (path.extension() == ".tif") tifs.push_back(path);
        if (path.extension() == ".vrt") vrts.push_back(path);
    }
    // Directory order is unspecified. Sorting the two lists apart keeps the .tif files ahead of
    // the .vrt files.
    std::sort(tifs.begin(), tifs.end());
    std::sort(vrts.begin(), vrts.end());
    tifs.insert(tifs.end(), vrts.begin(), vrts.end());
    return tifs;
}

}  // namespace kuvo3::window
