#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "stands/centre_mask.h"

namespace kuvo3 {

// The names a stand id field usually goes by, in the order they are looked for among
// the fields (compared without regard to case); "kuvio" is the Finnish forest plan's.
inline constexpr std::array<std::string_view, 8> kUsualStandIdColumns = {"stand", "stand_id", "standid", "kuvio",
                                                                        "id",    "fid",      "number",  "nr"};

// One stand: a polygon feature of the stand file, in the maps' coordinates.
struct Stand {
    std::string id;
    std::string where;                 // "stands.gpkg feature 4", for messages
    std::vector<Ring> rings;           // every ring of every part: outer rings and holes
    double area_m2 = 0;                // in the units of the maps' system (square metres)
    std::vector<unsigned char> shape;  // the multipolygon as ISO WKB, for the output
};

// Reads the first layer of a vector file GDAL opens (shapefile, GeoPackage, GeoJSON ...)
// as stands: one per feature, a polygon or multipolygon (curves made linear) taken into the
// system `maps_crs` (WKT) names. When either side records no system the coordinates are
// taken as they are. The id comes from the field `id_column` names (any type, as text),
// else from the first field of a usual name, else it is the feature id. A feature that is
// not a polygon, has no id or shares its id with another is refused, naming it.
Result<std::vector<Stand>> ReadStands(const std::filesystem::path& path, const std::optional<std::string>& id_column,
                                      const std::string& maps_crs);

}  // namespace kuvo3
