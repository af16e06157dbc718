#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/result.h"
#include "import/point_file.h"

namespace kuvo3::import {

// Whether two coordinate system definitions (EPSG:N, WKT, anything PROJ reads) name the
// same system; a definition GDAL does not know is a failure naming it.
Result<bool> SameCoordinateSystem(const std::string& a, const std::string& b);

// The coordinate system of the survey `files` make: the one they record, or `given` (from
// --crs or import.txt) where none does. Files of different systems, or a file whose system
// contradicts `given`, are refused, naming both.
Result<std::optional<std::string>> SystemOfFiles(std::span<const PointFile> files,
                                                 const std::optional<std::string>& given);

}  // namespace kuvo3::import
