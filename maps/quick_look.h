#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "maps/map_layers.h"

namespace kuvo3 {

// Draws folder/NAME.png from the layer's raster folder/NAME.EXTENSION (a GeoTIFF, or the
// VRT mosaic of joined parts): the values in a colour ramp (nodata transparent), a legend
// with the unit, a scale bar and a north arrow.
std::optional<Failure> WriteQuickLook(const std::filesystem::path& folder, const MapLayer& layer,
                                      std::string_view extension = ".tif");

}  // namespace kuvo3
