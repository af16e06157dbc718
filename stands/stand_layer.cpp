/*
 * Reads the first layer of a vector file into stands, each with an id, an area, rings for the
 * pixel test and its outline as WKB, all in the maps' coordinate system. ReadStands settles the id
 * field and the transformation once for the layer, then walks the features and passes each
 * geometry through StandShape. The first feature with no id, no usable polygon or an id already
 * seen fails the whole read, so a returned list leaves no feature out.
 */
#include "stands/stand_layer.h"

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <memory>
#include <unordered_map>

#include "common/message_text.h"
#include "common/system_paths.h"
#include "common/text_items.h"
#include "maps/gdal_session.h"

namespace kuvo3 {
namespace {

// GDAL's C handles are opaque pointers, so the owners below hold them as void and each deleter
// casts back to its own handle type. unique_ptr does not call a deleter on null, so a creation
// that failed needs no special case.
struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};
struct SystemDeleter {
    void operator()(void* system) const { OSRDestroySpatialReference(static_cast<OGRSpatialReferenceH>(system)); }
};
struct TransformationDeleter {
    void operator()(void* transformation) const {
        OCTDestroyCoordinateTransformation(static_cast<OGRCoordinateTransformationH>(transformation));
    }
};
struct GeometryDeleter {
    void operator()(void* geometry) const { OGR_G_DestroyGeometry(static_cast<OGRGeometryH>(geometry)); }
};
struct FeatureDeleter {
    void operator()(void* feature) const { OGR_F_Destroy(static_cast<OGRFeatureH>(feature)); }
};
using Transformation = std::unique_ptr<void, TransformationDeleter>;
using System = std::unique_ptr<void, SystemDeleter>;

// The transformation from the layer's system into the maps' one, or none when either
// records no system or both are the same. Both sides take coordinates in X, Y order
// (east, north; longitude, latitude), whatever order their definitions give.
Result<Transformation> TransformationOf(OGRSpatialReferenceH layer_system, const std::string& maps_crs,
                                        const std::string& name) {
    // An empty transformation is a success that means "use the coordinates as they stand"; a layer
    // without a system is thus taken to be in the maps' one already.
    if (layer_system == nullptr || maps_crs.empty()) return Transformation();
    // Cloned because the layer owns its system, and the axis order set below would otherwise
    // change the layer's own object.
    System source(OSRClone(layer_system));
    System target(OSRNewSpatialReference(nullptr));
    const auto source_handle = static_cast<OGRSpatialReferenceH>(source.get());
    const auto target_handle = static_cast<OGRSpatialReferenceH>(target.get());
    if (OSRSetFromUserInput(target_handle, maps_crs.c_str()) != OGRERR_NONE) {
        return Failure{"The maps' coordinate system is not known to GDAL" + GdalReason() + "."};
    }
    OSRSetAxisMappingStrategy(source_handle, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(target_handle, OAMS_TRADITIONAL_GIS_ORDER);
    // Compared only after both have the same axis order, so that a difference in that order alone
    // does not call for a transformation.
    if (OSRIsSame(source_handle, target_handle) != 0) return Transformation();
    Transformation transformation(OCTNewCoordinateTransformation(source_handle, target_handle));
    if (!transformation) {
        return Failure{name + ": its coordinate system cannot be transformed into the maps'" + GdalReason() + "."};
    }
    return transformation;
}

// The field that holds the stand ids: the one `id_column` names, else the first of a
// usual name; nothing for the feature id.
Result<std::optional<int>> IdField(OGRFeatureDefnH definition, const std::optional<std::string>& id_column,
                                   const std::string& name) {
    const int fields = OGR_FD_GetFieldCount(definition);
    const auto field_name = [&](int i) { return std::string(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i))); };
    if (id_column) {
        for (int i = 0; i < fields; ++i) {
            // Case is ignored for ASCII letters, and the first matching field wins. A named field
            // that is missing is a failure; the usual names are not tried in its place.
            if (AsciiLower(field_name(i)) == AsciiLower(*id_column)) return std::optional<int>(i);
        }
        std::string listed;
        for (int i = 0; i < fields; ++i) listed += (i == 0 ? "" : ", ") + QuotedMessageItem(field_name(i));
        return Failure{name + ": no field " + QuotedMessageItem(*id_column) + " for --stand-id; " +
                       (fields == 0 ? std::string("it has no fields") : "its fields are " + listed) + "."};
    }
    // The names form the outer loop, so their order in the list decides, not the order of the
    // fields in the file. Only the field's name is lowered here, so the listed names must be in
    // lower case to match.
    for (const std::string_view usual : kUsualStandIdColumns) {
        for (int i = 0; i < fields; ++i) {
            if (AsciiLower(field_name(i)) == usual) return std::optional<int>(i);
        }
    }
    // A success holding an empty optional, which callers must tell apart from a failure: it
    // selects the feature id.
    return std::optional<int>();
}

// The feature's geometry as a two-dimensional multipolygon with straight edges, in the
// maps' system; nothing when it is not a polygon.
Result<std::unique_ptr<void, GeometryDeleter>> StandShape(OGRGeometryH geometry, void* transformation,
                                                          const std::string& where) {
    if (geometry == nullptr || OGR_G_IsEmpty(geometry) != 0) return Failure{where + ": it has no polygon."};
    // Flattening drops the Z and M variants of the type, so a polygon with heights passes the test
    // below. That test takes polygons and curve polygons through the first class, and
    // multipolygons and multisurfaces through the second.
    const OGRwkbGeometryType type = OGR_GT_Flatten(OGR_G_GetGeometryType(geometry));
    if (OGR_GT_IsSubClassOf(type, wkbCurvePolygon) == 0 && OGR_GT_IsSubClassOf(type, wkbMultiSurface) == 0) {
        return Failure{where + ": a " + std::string(OGRGeometryTypeToName(type)) +
                       ", not a polygon; the stand file must hold polygons."};
    }
    // The feature keeps its own geometry: this makes a new one with arcs turned into straight
    // segments. OGR_G_ForceToMultiPolygon then consumes that copy and returns the one that shape
    // owns, so linear must be neither used nor freed afterwards.
    OGRGeometryH linear = OGR_G_GetLinearGeometry(geometry, 0, nullptr);
    std::unique_ptr<void, GeometryDeleter> shape(linear != nullptr ? OGR_G_ForceToMultiPolygon(linear) : nullptr);
    const auto handle = static_cast<OGRGeometryH>(shape.get());
    if (handle == nullptr) return Failure{where + ": its polygon cannot be read" + GdalReason() + "."};
    // Heights go before the transformation, so that only x and y take part in it.
    OGR_G_FlattenTo2D(handle);
    if (transformation != nullptr &&
        OGR_G_Transform(handle, static_cast<OGRCoordinateTransformationH>(transformation)) != OGRERR_NONE) {
        return Failure{where + ": its polygon cannot be taken into the maps' coordinate system" + GdalReason() + "."};
    }
    return shape;
}

}  // namespace

Result<std::vector<Stand>> ReadStands(const std::filesystem::path& path, const std::optional<std::string>& id_column,
                                      const std::string& maps_crs) {
    RegisterGdalDrivers();
    QuietGdalErrors quiet;
    const std::string name = DisplayPath(path);
    std::unique_ptr<void, DatasetCloser> dataset(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!dataset) return Failure{name + ": GDAL cannot open it as a vector file" + GdalReason() + "."};
    if (GDALDatasetGetLayerCount(dataset.get()) < 1) return Failure{name + ": it holds no layer."};
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    const auto id = IdField(OGR_L_GetLayerDefn(layer), id_column, name);
    if (!id) return Failure{id.error()};
    auto transformation = TransformationOf(OGR_L_GetSpatialRef(layer), maps_crs, name);
    if (!transformation) return Failure{transformation.error()};

    std::vector<Stand> stands;
    std::unordered_map<std::string, std::size_t> first_of_id;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH next = OGR_L_GetNextFeature(layer)) {
        // Owns the feature for this round of the loop. The geometry taken from it below is only
        // borrowed, so it must not outlive this.
        const std::unique_ptr<void, FeatureDeleter> feature(next);
        Stand stand;
        stand.where = name + " feature " + std::to_string(OGR_F_GetFID(next));
        // The outer optional is the Result, the inner one the field: *id is empty when no field
        // was found, **id is its index. A field that is unset or null leaves the id empty and
        // fails below, rather than falling back to the feature id.
        if (!*id) {
            stand.id = std::to_string(OGR_F_GetFID(next));
        } else if (OGR_F_IsFieldSetAndNotNull(next, **id) != 0) {
            stand.id = OGR_F_GetFieldAsString(next, **id);
        }
        if (stand.id.empty()) return Failure{stand.where + ": the stand has no id."};
        const auto shape = StandShape(OGR_F_GetGeometryRef(next), transformation->get(), stand.where);
        if (!shape) return Failure{shape.error()};
        const auto multipolygon = static_cast<OGRGeometryH>(shape->get());
        // Measured after the transformation, so in the square of the maps' unit, with holes taken
        // off.
        stand.area_m2 = OGR_G_Area(multipolygon);
        // Rings of all parts go into one flat list, outer rings and holes alike: two parts, one of
        // them with a hole, give three rings. The even-odd rule of MarkCentresInside needs no
        // record of which is which.
        for (int p = 0; p < OGR_G_GetGeometryCount(multipolygon); ++p) {
            OGRGeometryH polygon = OGR_G_GetGeometryRef(multipolygon, p);
            for (int r = 0; r < OGR_G_GetGeometryCount(polygon); ++r) {
                OGRGeometryH line = OGR_G_GetGeometryRef(polygon, r);
                Ring ring(static_cast<std::size_t>(OGR_G_GetPointCount(line)));
                for (std::size_t i = 0; i < ring.size(); ++i) {
                    ring[i] = PlanePoint{OGR_G_GetX(line, static_cast<int>(i)), OGR_G_GetY(line, static_cast<int>(i))};
                }
                stand.rings.push_back(std::move(ring));
            }
        }
        // The export writes into the buffer without being told its length, so the buffer must
        // first have the full WKB size. wkbNDR makes it little-endian.
        stand.shape.resize(static_cast<std::size_t>(OGR_G_WkbSize(multipolygon)));
        OGR_G_ExportToIsoWkb(multipolygon, wkbNDR, stand.shape.data());
        // stands.size() is the index this stand gets from the push_back below, so the two must
        // stay in step: the third stand is entered as 2. When the id is already there, emplace
        // changes nothing and seen leads to the earlier stand, which the message names.
        const auto [seen, added] = first_of_id.emplace(stand.id, stands.size());
        if (!added) {
            return Failure{stand.where + ": stand " + QuotedMessageItem(stand.id) + " stands on " +
                           stands[seen->second].where +
                           " too; two stands cannot share an id (a stand of several parts is one multipolygon)."};
        }
        stands.push_back(std::move(stand));
    }
    if (stands.empty()) return Failure{name + ": no stands in its first layer."};
    return stands;
}

}  // namespace kuvo3
