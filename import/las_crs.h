#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "import/las_header.h"

namespace kuvo3::import {

// The coordinate system a LAS or LAZ file records, as a definition PROJ and GDAL read: the
// OGC WKT record ("LASF_Projection" 2112, among the variable length records or, in LAS 1.4,
// the extended ones), else "EPSG:N" from the GeoTIFF keys record (34735: the projected
// system's key, else the geographic one's). Nothing when the file records none, or only
// keys that name no EPSG system. `fd` is the file open for reading, `size` bytes long; a
// record that runs past the file's end is a failure naming the file.
Result<std::optional<std::string>> ReadLasCoordinateSystem(int fd, std::uint64_t size, const LasHeader& header,
                                                          const std::string& name);

}  // namespace kuvo3::import
