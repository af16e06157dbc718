#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "import/plot_table.h"

namespace kuvo3::import {

// The field plots of a vector layer, as read.
struct PlotLayer {
    std::vector<RawPlot> rows;
    std::optional<std::string> crs;  // the layer's coordinate system (WKT), if it records one
};

// Reads the first layer of a vector file GDAL opens (shapefile, GeoPackage, GeoJSON ...):
// each feature's id from the column `columns.id` names (else the first of the usual names:
// id, plot, plot_id, number, nr), its centre from its geometry (a point, else the centroid
// of a polygon or any other shape). A feature without an id or a geometry is refused,
// naming it ("plots.shp feature 4").
Result<PlotLayer> ReadPlotLayer(const std::filesystem::path& path, const PlotColumns& columns);

}  // namespace kuvo3::import
