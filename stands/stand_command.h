#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace kuvo3 {

// The files stand totals write into the maps folder.
inline constexpr const char* kStandsCsvName = "stands.csv";
inline constexpr const char* kStandsGeoPackageName = "stands.gpkg";

struct StandTotalsOptions {
    std::filesystem::path stands_file;      // polygons, in any vector format GDAL reads
    std::optional<std::string> id_column;   // the field of the stand ids (default: a usual name, else the feature id)
    std::filesystem::path maps_dir;         // the maps to total, and where the outputs go
};

struct StandTotalsSummary {
    std::size_t stands = 0;
    std::filesystem::path csv;
    std::filesystem::path geopackage;
};

// Totals the maps of `maps_dir` over each stand of the stand file (the pixels whose centres
// lie inside it) and writes stands.csv and stands.gpkg into the maps folder. Holds the
// maps folder's lock while it reads and writes, so no map run or join changes the maps
// under it. Both files are made under names of this run's own and renamed into place only
// when both are complete; a failure leaves neither and names its cause.
Result<StandTotalsSummary> WriteStandTotals(const StandTotalsOptions& options);

}  // namespace kuvo3
