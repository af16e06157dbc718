/*
 * Reads field plots from a vector file through GDAL, which is loaded at run time. The dataset is
 * opened, the id column is found in the first layer, and each feature then yields an id and a
 * centre. The first feature lacking either ends the read with a failure. Ids stay text here;
 * turning them into plot numbers is left to NumberPlots.
 */
#include "import/plot_layer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>

#include "common/message_text.h"
#include "common/system_paths.h"
#include "common/text_items.h"
#include "import/gdal_library.h"

namespace kuvo3::import {
namespace {

}  // namespace

Result<PlotLayer> ReadPlotLayer(const std::filesystem::path& path, const PlotColumns& columns) {
    const auto loaded = LoadGdal();
    if (!loaded) return Failure{loaded.error()};
    const GdalLibrary& gdal = **loaded;
    const std::string name = DisplayPath(path);
    GDALDatasetH dataset = gdal.GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (dataset == nullptr) {
        const char* why = gdal.CPLGetLastErrorMsg();
        return Failure{name + ": GDAL cannot open it as a vector file" +
                       (why != nullptr && *why != '\0' ? std::string(": ") + why : std::string())};
    }
    // Closes the dataset on each way out of the function. The layer and its definition belong to
    // the dataset and must not be used after that.
    struct Closer {
        const GdalLibrary& gdal;
        GDALDatasetH dataset;
        ~Closer() { gdal.GDALClose(dataset); }
    } closer{gdal, dataset};
    if (gdal.GDALDatasetGetLayerCount(dataset) < 1) return Failure{name + ": it holds no layer"};
    OGRLayerH layer = gdal.GDALDatasetGetLayer(dataset, 0);
    OGRFeatureDefnH definition = gdal.OGR_L_GetLayerDefn(layer);
    std::optional<int> id;
    const int fields = gdal.OGR_FD_GetFieldCount(definition);
    // Takes the first matching field in the file's order, not in the order of the usual names.
    // Both sides are compared in lower case.
    for (int i = 0; i < fields && !id; ++i) {
        const std::string field = AsciiLower(gdal.OGR_Fld_GetNameRef(gdal.OGR_FD_GetFieldDefn(definition, i)));
        const bool wanted = columns.id.empty() ? std::find(kUsualPlotIdColumns.begin(), kUsualPlotIdColumns.end(), field) != kUsualPlotIdColumns.end()
                                               : field == AsciiLower(columns.id);
        if (wanted) id = i;
    }
    if (!id) {
        return Failure{name + ": no column " +
                       (columns.id.empty() ? std::string("for the plot id (id, plot, plot_id, number, nr)")
                                           : QuotedMessageItem(columns.id)) +
                       "; name it with --id"};
    }
    PlotLayer read;
    if (OGRSpatialReferenceH system = gdal.OGR_L_GetSpatialRef(layer)) {
        char* wkt = nullptr;
        if (gdal.OSRExportToWkt(system, &wkt) == OGRERR_NONE && wkt != nullptr && *wkt != '\0') read.crs = wkt;
        // GDAL allocated the text, so it is released through GDAL's own function, after being
        // copied into read.crs.
        gdal.VSIFree(wkt);
    }
    gdal.OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = gdal.OGR_L_GetNextFeature(layer)) {
        const std::string where = name + " feature " + std::to_string(gdal.OGR_F_GetFID(feature));
        std::string text;
        // The returned text belongs to the feature and is copied before the feature is destroyed.
        // An unset or null field leaves the id empty, which is refused below.
        if (gdal.OGR_F_IsFieldSetAndNotNull(feature, *id) != 0) text = gdal.OGR_F_GetFieldAsString(feature, *id);
        OGRGeometryH geometry = gdal.OGR_F_GetGeometryRef(feature);
        std::optional<std::pair<double, double>> centre;
        if (geometry != nullptr && gdal.OGR_G_IsEmpty(geometry) == 0) {
            // Flatten removes the Z and M variants of the type, so a point with a height is still
            // read as a point.
            if (gdal.OGR_GT_Flatten(gdal.OGR_G_GetGeometryType(geometry)) == wkbPoint) {
                centre = std::pair{gdal.OGR_G_GetX(geometry, 0), gdal.OGR_G_GetY(geometry, 0)};
            } else {
                // The centroid is written into a point created here, which the dataset does not
                // own, so it is destroyed whether or not the call succeeded.
                OGRGeometryH point = gdal.OGR_G_CreateGeometry(wkbPoint);
                if (gdal.OGR_G_Centroid(geometry, point) == OGRERR_NONE) {
                    centre = std::pair{gdal.OGR_G_GetX(point, 0), gdal.OGR_G_GetY(point, 0)};
                }
                gdal.OGR_G_DestroyGeometry(point);
            }
        }
        // Destroyed before the checks, so that their failure returns do not leak the feature.
        gdal.OGR_F_Destroy(feature);
        if (text.empty()) return Failure{where + ": the plot has no id"};
        if (!centre || !std::isfinite(centre->first) || !std::isfinite(centre->second)) {
            return Failure{where + " (plot " + QuotedMessageItem(text) + "): it has no geometry to place it by"};
        }
        read.rows.push_back(RawPlot{text, centre->first, centre->second, where});
    }
    if (read.rows.empty()) return Failure{name + ": no plots in its first layer"};
    return read;
}

}  // namespace kuvo3::import
