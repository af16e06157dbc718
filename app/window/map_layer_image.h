#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <vector>

#include "app/window/map_geometry.h"
#include "common/result.h"

namespace kuvo3::window {

// A raster of a map run (one layer's GeoTIFF or mosaic VRT) as a picture to lay under the
// plots: its values on the map's colour ramp from the smallest to the largest, nodata
// see-through, placed at the raster's extent.
struct LayerImage {
    QImage image;
    MapExtent extent;
    double min = 0;
    double max = 0;
    QString name;  // the file's name without its extension: "Vol", "HGM", ...
};

// The largest side of a layer picture, in pixels: larger rasters are read resampled.
inline constexpr int kLargestLayerSide = 2048;

// Reads a raster; a failure names the file.
Result<LayerImage> ReadMapLayer(const std::filesystem::path& path);

// The rasters of a maps folder (its .tif files, then the .vrt mosaics of joined parts),
// sorted by name; empty when the folder does not exist.
std::vector<std::filesystem::path> MapLayerFiles(const std::filesystem::path& maps_dir);

}  // namespace kuvo3::window
