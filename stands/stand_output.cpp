/*
 * Turns the stands and their figures into CSV text and into a GeoPackage written through GDAL.
 * Both take their numbers from FigureValues and pair them with kStandColumns by position alone.
 * The CSV rounds by each column's pattern, while the GeoPackage stores the doubles as they are.
 * WriteStandsGeoPackage makes the dataset, system, layer, fields and features in that order, since
 * each step needs the ones before, and it must release its GDAL handles on every way out.
 */
#include "stands/stand_output.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "common/message_text.h"
#include "common/number_format.h"
#include "common/system_paths.h"
#include "maps/gdal_session.h"

namespace kuvo3 {
namespace {

// An id as a CSV field: quoted, with its quotes doubled, where it holds a comma, a quote
// or a line end.
std::string CsvField(const std::string& text) {
    // The id a"b becomes "a""b"; an id with none of these characters is written unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// The order must follow kStandColumns: the compiler does not check it, and a swap would put
// figures under the wrong names in both outputs. The two areas that are plain doubles always hold
// a value here.
std::array<std::optional<double>, 11> FigureValues(const StandFigures& f) {
    return {f.area_ha, f.mapped_ha, f.open_land_ha, f.flagged_ha, f.vol,     f.g,
            f.n,       f.hgm,       f.dgm,          f.total_vol_m3, f.total_n};
}

std::string StandsCsvText(const std::vector<StandRow>& rows) {
    std::string text = "stand";
    for (const StandColumn& column : kStandColumns) text += "," + std::string(column.name);
    text += "\r\n";
    for (const StandRow& row : rows) {
        text += CsvField(row.stand.id);
        const auto values = FigureValues(row.figures);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The comma is written for an empty figure too, so that later figures stay under their
            // own headings.
            text += ",";
            if (values[i]) text += FormatNumber(*values[i], kStandColumns[i].pattern);
        }
        text += "\r\n";
    }
    return text;
}

std::optional<Failure> WriteStandsGeoPackage(const std::filesystem::path& path, const std::vector<StandRow>& rows,
                                             const std::string& crs) {
    RegisterGdalDrivers();
    QuietGdalErrors quiet;
    const std::string name = DisplayPath(path);
    GDALDriverH driver = GDALGetDriverByName("GPKG");
    if (driver == nullptr) return Failure{"GDAL has no GeoPackage driver to write " + name + "."};
    // Zero sizes and bands and no pixel type ask for a dataset of vector layers only.
    GDALDatasetH dataset = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (dataset == nullptr) return Failure{name + ": cannot be made" + GdalReason() + "."};
    OGRSpatialReferenceH system = nullptr;
    // Every return after the dataset is made has to go through this; the system is null when `crs`
    // is empty or not yet read.
    const auto close = [&] {
        if (system != nullptr) OSRDestroySpatialReference(system);
        GDALClose(dataset);
    };
    if (!crs.empty()) {
        system = OSRNewSpatialReference(nullptr);
        if (OSRSetFromUserInput(system, crs.c_str()) != OGRERR_NONE) {
            close();
            return Failure{name + ": the maps' coordinate system is not known to GDAL" + GdalReason() + "."};
        }
        // Keeps x (east or longitude) first even for systems whose definition puts north or
        // latitude first; the coordinates would otherwise be taken as swapped.
        OSRSetAxisMappingStrategy(system, OAMS_TRADITIONAL_GIS_ORDER);
    }
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, "stands", system, wkbMultiPolygon, nullptr);
    if (layer == nullptr) {
        close();
        return Failure{name + ": its layer cannot be made" + GdalReason() + "."};
    }
    bool made = true;
    {
        // Created first, so that it is field 0 and the figures follow as fields 1 to 11, the
        // indices used when the features are filled.
        OGRFieldDefnH field = OGR_Fld_Create("stand", OFTString);
        made = OGR_L_CreateField(layer, field, TRUE) == OGRERR_NONE;
        OGR_Fld_Destroy(field);
    }
    for (const StandColumn& column : kStandColumns) {
        OGRFieldDefnH field = OGR_Fld_Create(std::string(column.name).c_str(), OFTReal);
        // After one failure no more fields are created, but each definition is still destroyed, as
        // the layer keeps its own copy.
        made = made && OGR_L_CreateField(layer, field, TRUE) == OGRERR_NONE;
        OGR_Fld_Destroy(field);
    }
    if (!made) {
        close();
        return Failure{name + ": its fields cannot be made" + GdalReason() + "."};
    }
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    // One transaction spares a commit for each stand. If it cannot be started the features are
    // still written, and the commit below is skipped.
    const bool transaction = OGR_L_StartTransaction(layer) == OGRERR_NONE;
    bool written = true;
    for (const StandRow& row : rows) {
        OGRFeatureH feature = OGR_F_Create(definition);
        OGR_F_SetFieldString(feature, 0, row.stand.id.c_str());
        const auto values = FigureValues(row.figures);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (values[i]) OGR_F_SetFieldDouble(feature, index, *values[i]);
            else OGR_F_SetFieldNull(feature, index);
        }
        OGRGeometryH shape = nullptr;
        // Once a stand has failed, the later ones are neither converted nor stored; the loop only
        // makes and frees their features.
        written = written && OGR_G_CreateFromWkb(row.stand.shape.data(), system, &shape,
                                                 static_cast<int>(row.stand.shape.size())) == OGRERR_NONE;
        // The feature takes ownership of the shape here, so destroying the feature frees both.
        if (shape != nullptr) OGR_F_SetGeometryDirectly(feature, shape);
        written = written && OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
        OGR_F_Destroy(feature);
    }
    // The commit stands first in the condition so that it runs even after a failed stand;
    // `written` stays false then.
    if (transaction) written = OGR_L_CommitTransaction(layer) == OGRERR_NONE && written;
    // The reason is fetched now because the reset below clears GDAL's error state.
    std::string reason = written ? std::string() : GdalReason();
    // Closing writes what is left; a failure there shows only in GDAL's error state.
    CPLErrorReset();
    close();
    // Warnings rank below CE_Failure and do not count as a failed write.
    if (written && CPLGetLastErrorType() >= CE_Failure) {
        written = false;
        reason = GdalReason();
    }
    if (!written) return Failure{name + ": its stands cannot be written" + reason + "."};
    return std::nullopt;
}

}  // namespace kuvo3
