/*
 * Creates, opens, mosaics, reads and writes rasters through GDAL's C interface, turning a failed
 * call into a Failure that carries GDAL's message. The dataset sits in an owning pointer to void,
 * so callers need none of GDAL's headers. A new raster goes through a create call, WriteRows,
 * BuildOverviews once the pixels are in place, and then Close, which reports whether the buffered
 * data was written out. Pixels pass in and out as floats of band 1, whatever type the file stores.
 */
#include "maps/gdal_raster.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <cmath>

#include "common/system_paths.h"
#include "maps/gdal_session.h"

namespace kuvo3 {
namespace {

// The side of the GeoTIFFs' square tiles, in pixels.
constexpr std::int32_t kGeoTiffBlock = 256;

// GDAL's last error text on this thread, or a plain fallback.
std::string LastGdalError() {
    const char* text = CPLGetLastErrorMsg();
    return (text != nullptr && *text != '\0') ? std::string(text) : std::string("GDAL gave no reason");
}

// The text is GDAL's latest error on this thread, so call this straight after the failed call,
// before another GDAL call can replace the message.
Failure GdalFailure(const std::string& what, const std::filesystem::path& path) {
    return Failure{"Cannot " + what + " " + DisplayPath(path) + ": " + LastGdalError() + "."};
}

}  // namespace

// Runs when an object goes away without Close, on an early error return for example. A deleter
// cannot return a failure, so an error in this last flush goes unreported; a writer that needs to
// know calls Close.
void GdalDataset::Closer::operator()(void* dataset) const {
    QuietGdalErrors quiet;
    GDALClose(static_cast<GDALDatasetH>(dataset));
}

void* GdalDataset::handle() const { return dataset_.get(); }

GdalDataset::GdalDataset(void* dataset, std::filesystem::path path) : dataset_(dataset), path_(std::move(path)) {}

GdalDataset::~GdalDataset() = default;

// GDAL parses each definition into its own reference object and compares those, not the texts, so
// an EPSG code can match a WKT. When `a` is unknown, `b` is not looked at. The failures fall
// through to the end as well, so both references are destroyed on every path.
Result<bool> SameCoordinateSystem(const std::string& a, const std::string& b) {
    RegisterGdalDrivers();
    QuietGdalErrors quiet;
    OGRSpatialReferenceH first = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH second = OSRNewSpatialReference(nullptr);
    Result<bool> same = false;
    if (OSRSetFromUserInput(first, a.c_str()) != OGRERR_NONE) {
        same = Failure{"The coordinate system \"" + a + "\" is not known to GDAL: " + LastGdalError() + "."};
    } else if (OSRSetFromUserInput(second, b.c_str()) != OGRERR_NONE) {
        same = Failure{"The coordinate system \"" + b + "\" is not known to GDAL: " + LastGdalError() + "."};
    } else {
        same = OSRIsSame(first, second) != 0;
    }
    OSRDestroySpatialReference(first);
    OSRDestroySpatialReference(second);
    return same;
}

Result<GdalDataset> GdalDataset::CreateFloat32GeoTiff(const std::filesystem::path& path, std::int32_t columns,
                                                      std::int32_t rows, const GeoTransform& transform,
                                                      const std::optional<std::string>& crs) {
    return CreateGeoTiff(path, columns, rows, transform, crs, false);
}

Result<GdalDataset> GdalDataset::CreateFlagsGeoTiff(const std::filesystem::path& path, std::int32_t columns,
                                                    std::int32_t rows, const GeoTransform& transform,
                                                    const std::optional<std::string>& crs) {
    return CreateGeoTiff(path, columns, rows, transform, crs, true);
}

// `flags` settles the pixel type, predictor, nodata value and overview resampling together, so the
// two public creators differ in nothing else.
Result<GdalDataset> GdalDataset::CreateGeoTiff(const std::filesystem::path& path, std::int32_t columns,
                                               std::int32_t rows, const GeoTransform& transform,
                                               const std::optional<std::string>& crs, bool flags) {
    RegisterGdalDrivers();
    QuietGdalErrors quiet;
    // The coordinate system is resolved first, so that an unknown one leaves no file behind.
    std::string wkt;
    if (crs) {
        OGRSpatialReferenceH reference = OSRNewSpatialReference(nullptr);
        // Stays null when the definition is unknown, because && then skips the export. CPLFree
        // accepts null, so one cleanup serves both outcomes.
        char* text = nullptr;
        const bool known = OSRSetFromUserInput(reference, crs->c_str()) == OGRERR_NONE &&
                           OSRExportToWkt(reference, &text) == OGRERR_NONE;
        if (known) wkt = text;
        CPLFree(text);
        OSRDestroySpatialReference(reference);
        if (!known) return Failure{"The coordinate system \"" + *crs + "\" is not known to GDAL: " + LastGdalError() + "."};
    }
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    if (driver == nullptr) return GdalFailure("find GDAL's GeoTIFF driver for", path);
    char** options = nullptr;
    options = CSLSetNameValue(options, "TILED", "YES");
    const std::string block = std::to_string(kGeoTiffBlock);
    options = CSLSetNameValue(options, "BLOCKXSIZE", block.c_str());
    options = CSLSetNameValue(options, "BLOCKYSIZE", block.c_str());
    options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
    // Predictor 3 is TIFF's floating-point predictor and does not apply to Byte samples, so flags
    // are deflated without one.
    if (!flags) options = CSLSetNameValue(options, "PREDICTOR", "3");
    // The compressed size is not known when the file is created, and the choice between classic
    // TIFF, limited to 4 GB, and BigTIFF must be made then. IF_SAFER picks BigTIFF when the raster
    // might pass the limit.
    options = CSLSetNameValue(options, "BIGTIFF", "IF_SAFER");
    GDALDatasetH dataset =
        GDALCreate(driver, path.string().c_str(), columns, rows, 1, flags ? GDT_Byte : GDT_Float32, options);
    CSLDestroy(options);
    if (dataset == nullptr) return GdalFailure("create the GeoTIFF", path);
    // From here the object owns the handle, so the failure returns below close it through Closer.
    GdalDataset result(dataset, path);
    // Flags are never averaged: an overview pixel takes one of its pixels' flags.
    if (flags) result.overview_resampling_ = "NEAREST";

    // GDAL's setter takes a pointer to non-const doubles, hence the copy.
    GeoTransform copy = transform;
    if (GDALSetGeoTransform(dataset, copy.data()) != CE_None) return GdalFailure("set the geotransform of", path);
    if (!wkt.empty() && GDALSetProjection(dataset, wkt.c_str()) != CE_None) {
        return GdalFailure("set the coordinate system of", path);
    }
    if (!flags && GDALSetRasterNoDataValue(GDALGetRasterBand(dataset, 1), NAN) != CE_None) {
        return GdalFailure("set the nodata value of", path);
    }
    return result;
}

Result<GdalDataset> GdalDataset::Open(const std::filesystem::path& path) {
    RegisterGdalDrivers();
    QuietGdalErrors quiet;
    GDALDatasetH dataset = GDALOpen(path.string().c_str(), GA_ReadOnly);
    if (dataset == nullptr) return GdalFailure("open the raster", path);
    return GdalDataset(dataset, path);
}

Result<GdalDataset> GdalDataset::BuildVrt(const std::filesystem::path& path,
                                          const std::vector<std::filesystem::path>& sources) {
    RegisterGdalDrivers();
    QuietGdalErrors quiet;
    std::vector<std::string> names;
    for (const auto& source : sources) names.push_back(source.string());
    // Filled in a second loop because `names` must have stopped growing: a reallocation moves the
    // strings and would leave earlier c_str() pointers dangling.
    std::vector<const char*> pointers;
    for (const auto& name : names) pointers.push_back(name.c_str());
    GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(nullptr, nullptr);
    int usage_error = 0;
    // The sources go in by name, without open handles, so GDAL opens them itself. The VRT's XML is
    // written when the returned dataset is flushed or closed, so a failure to write it shows up in
    // Close.
    GDALDatasetH dataset = GDALBuildVRT(path.string().c_str(), static_cast<int>(pointers.size()), nullptr,
                                        pointers.data(), options, &usage_error);
    GDALBuildVRTOptionsFree(options);
    if (dataset == nullptr) return GdalFailure("build the mosaic", path);
    return GdalDataset(dataset, path);
}

std::int32_t GdalDataset::columns() const { return GDALGetRasterXSize(static_cast<GDALDatasetH>(handle())); }
std::int32_t GdalDataset::rows() const { return GDALGetRasterYSize(static_cast<GDALDatasetH>(handle())); }

// GDAL's return code is not passed on: a raster without a geotransform gives GDAL's default 0, 1,
// 0, 0, 0, 1, which a caller cannot tell from a recorded one.
GeoTransform GdalDataset::transform() const {
    GeoTransform transform{};
    GDALGetGeoTransform(static_cast<GDALDatasetH>(handle()), transform.data());
    return transform;
}

std::string GdalDataset::projection() const {
    const char* wkt = GDALGetProjectionRef(static_cast<GDALDatasetH>(handle()));
    return wkt != nullptr ? std::string(wkt) : std::string();
}

// `values` must hold count x columns() floats without gaps. The const_cast is needed because
// GDALRasterIO has one buffer parameter for both directions; with GF_Write it only reads from it.
// In a flags raster GDAL converts the floats to Byte.
std::optional<Failure> GdalDataset::WriteRows(std::int32_t first_row, std::int32_t count, const float* values) {
    QuietGdalErrors quiet;
    GDALRasterBandH band = GDALGetRasterBand(static_cast<GDALDatasetH>(handle()), 1);
    const std::int32_t width = columns();
    if (GDALRasterIO(band, GF_Write, 0, first_row, width, count, const_cast<float*>(values), width, count,
                     GDT_Float32, 0, 0) != CE_None) {
        return GdalFailure("write to", path_);
    }
    return std::nullopt;
}

Result<std::vector<float>> GdalDataset::ReadRows(std::int32_t first_row, std::int32_t count) const {
    QuietGdalErrors quiet;
    const std::int32_t width = columns();
    // Widened before multiplying: 50,000 x 50,000 pixels is 2.5 billion, more than a 32-bit int
    // holds.
    std::vector<float> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(count));
    if (GDALRasterIO(GDALGetRasterBand(static_cast<GDALDatasetH>(handle()), 1), GF_Read, 0, first_row, width, count,
                     values.data(), width, count, GDT_Float32, 0, 0) != CE_None) {
        return GdalFailure("read", path_);
    }
    return values;
}

// The buffer has the window's own size, so pixels are copied one to one; pixel (column, row) of
// the raster lands at (row - first_row) * count_columns + (column - first_column).
Result<std::vector<float>> GdalDataset::ReadWindow(std::int32_t first_column, std::int32_t first_row,
                                                  std::int32_t count_columns, std::int32_t count_rows) const {
    QuietGdalErrors quiet;
    std::vector<float> values(static_cast<std::size_t>(count_columns) * static_cast<std::size_t>(count_rows));
    if (GDALRasterIO(GDALGetRasterBand(static_cast<GDALDatasetH>(handle()), 1), GF_Read, first_column, first_row,
                     count_columns, count_rows, values.data(), count_columns, count_rows, GDT_Float32, 0, 0) != CE_None) {
        return GdalFailure("read", path_);
    }
    return values;
}

// Asking for the raster's own size makes the copy one to one, so nothing is resampled.
Result<std::vector<float>> GdalDataset::ReadAll() const { return ReadResampled(columns(), rows()); }

// GDAL scales whenever the buffer size differs from the window, here the whole raster. With the
// default arguments it takes the nearest pixel, from a suitable overview if there is one.
Result<std::vector<float>> GdalDataset::ReadResampled(std::int32_t width, std::int32_t height) const {
    QuietGdalErrors quiet;
    std::vector<float> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (GDALRasterIO(GDALGetRasterBand(static_cast<GDALDatasetH>(handle()), 1), GF_Read, 0, 0, columns(), rows(),
                     values.data(), width, height, GDT_Float32, 0, 0) != CE_None) {
        return GdalFailure("read", path_);
    }
    return values;
}

std::optional<Failure> GdalDataset::BuildOverviews() {
    QuietGdalErrors quiet;
    // Each level halves the one before, which is read in whole tiles: no level is made from
    // one that already fits in a tile (a display has nothing to gain from it).
    std::vector<int> levels;
    const std::int32_t larger = std::max(columns(), rows());
    // The condition is the size of the level before, rounded up. With a larger side of 1000, level
    // 2 is made from 1000 pixels and level 4 from 500; level 8 would start from 250, which fits in
    // a tile, so the list ends at 2, 4.
    for (int level = 2; (larger + level / 2 - 1) / (level / 2) > kGeoTiffBlock; level *= 2) levels.push_back(level);
    if (levels.empty()) return std::nullopt;
    // A band count of 0 with a null band list means all bands.
    if (GDALBuildOverviews(static_cast<GDALDatasetH>(handle()), overview_resampling_, static_cast<int>(levels.size()), levels.data(), 0, nullptr,
                           nullptr, nullptr) != CE_None) {
        return GdalFailure("build the overviews of", path_);
    }
    return std::nullopt;
}

// Releasing the pointer first keeps Closer from closing the handle again and makes a second Close
// a harmless success. The dataset cannot be read or written afterwards.
std::optional<Failure> GdalDataset::Close() {
    QuietGdalErrors quiet;
    GDALDatasetH dataset = static_cast<GDALDatasetH>(dataset_.release());
    if (dataset == nullptr) return std::nullopt;
    GDALFlushCache(dataset);
    // The outcome is read from GDAL's error state, where warnings rank below CE_Failure and do not
    // count. It is noted before GDALClose so that a failed flush is remembered whatever the close
    // reports.
    const bool flushed = CPLGetLastErrorType() < CE_Failure;
    GDALClose(dataset);
    if (!flushed || CPLGetLastErrorType() >= CE_Failure) return GdalFailure("finish writing", path_);
    return std::nullopt;
}

}  // namespace kuvo3
