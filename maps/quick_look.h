#pragma once

#include <filesystem>
#include <optional>

#include "common/result.h"
#include "maps/map_layers.h"

namespace kuvo3 {

// Draws folder/NAME.png from folder/NAME.tif: the values in a colour ramp (nodata
// transparent), a legend with the unit, a scale bar and a north arrow.
std::optional<Failure> WriteQuickLook(const std::filesystem::path& folder, const MapLayer& layer);

}  // namespace kuvo3
