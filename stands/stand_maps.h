#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "maps/gdal_raster.h"
#include "stands/centre_mask.h"
#include "stands/stand_totals.h"

namespace kuvo3 {

// The rasters of a maps folder that stand totals read: the five estimates and, where the
// folder has it, the quality layer, all on one north-up grid.
struct StandMaps {
    std::filesystem::path folder;
    std::string extension;  // ".vrt" for the mosaics of a join, else ".tif"
    std::array<std::optional<GdalDataset>, 5> estimates;  // Vol, G, N, HGM, DGM
    std::optional<GdalDataset> quality;
    GeoTransform transform{};
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::string crs;  // WKT; empty when the maps record no system
};

// Opens the maps of `folder`: the mosaics of a join (Vol.vrt ...) where there are, else the
// GeoTIFFs of a map run (Vol.tif ...), with the quality flags (quality.vrt or quality.tif)
// when present.
// A missing layer is a failure naming the folder and saying to make the maps first.
Result<StandMaps> OpenStandMaps(const std::filesystem::path& folder);

// The sums over the pixels whose centres lie inside `rings`, read a band of rows of the
// rings' window at a time.
Result<StandSums> SumStandPixels(const StandMaps& maps, const std::vector<Ring>& rings);

// The area of one pixel, in the square units of the maps' system.
double CellArea(const StandMaps& maps);

}  // namespace kuvo3
