/*
 * Builds terrain grids through GDAL, which is loaded at run time, from either a height raster or a
 * set of ground points. A raster is opened, warped if the transform is more than a shift, checked,
 * and copied row by row into the grid with its southmost row first. Ground points are triangulated
 * and interpolated straight into the grid's cells. Both ways leave NaN where no height is known
 * and do not fill it. Datasets are held by a closing pointer, so early returns release them.
 */
#include "import/terrain_sources.h"

#include <cmath>
#include <limits>
#include <memory>

#include "common/number_format.h"
#include "common/system_paths.h"
#include "import/gdal_library.h"

namespace kuvo3::import {
namespace {

struct DatasetCloser {
    // Holds the address of GDALClose taken from the loaded library. unique_ptr calls the closer
    // only for a non-null dataset, so the null default is harmless while the pointer is empty.
    decltype(&::GDALClose) close = nullptr;
    void operator()(void* dataset) const { close(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// The text brings its own ": " or is empty, so callers can append it to a message without a check.
std::string GdalMessage(const GdalLibrary& gdal) {
    const char* text = gdal.CPLGetLastErrorMsg();
    return text != nullptr && *text != '\0' ? std::string(": ") + text : std::string();
}

// A cell value that cannot be a height of the ground, in any unit: infinite, NaN, or as
// large as the markers (±3.4e38, ±1e38 ...) that rasters use for missing cells without
// declaring them as nodata. Such cells are filled like nodata cells.
bool IsTerrainHeight(double v) { return std::isfinite(v) && std::abs(v) < kAbsurdHeight; }

constexpr std::size_t kMaxCells = std::size_t{1} << 29;  // 2 GiB of float32

// The nodata value of a warped raster: cells that no source cell reaches.
constexpr double kWarpNoData = -3.0e38;

// The well-known text of a coordinate reference system given as PROJ or GDAL accept it.
std::optional<std::string> Wkt(const GdalLibrary& gdal, const std::string& definition) {
    OGRSpatialReferenceH srs = gdal.OSRNewSpatialReference(nullptr);
    std::optional<std::string> wkt;
    char* text = nullptr;
    if (gdal.OSRSetFromUserInput(srs, definition.c_str()) == OGRERR_NONE && gdal.OSRExportToWkt(srs, &text) == OGRERR_NONE) {
        // Copied into the string here, because GDAL's buffer is freed just below.
        wkt = text;
    }
    // Runs on failure too; `text` is then still null if the definition was not understood, and
    // freeing null does nothing.
    gdal.VSIFree(text);
    gdal.OSRDestroySpatialReference(srs);
    return wkt;
}

// `source` warped north-up into the target system, bilinearly, cells outside the source
// marked with kWarpNoData.
Result<Dataset> Warp(const GdalLibrary& gdal, const Dataset& source, const MapTransform& transform,
                     const std::string& name) {
    const auto from = Wkt(gdal, transform.source_crs());
    const auto to = Wkt(gdal, transform.target_crs());
    if (!from || !to) return Failure{name + ": GDAL does not know " + transform.Describe()};
    GDALWarpOptions* options = gdal.GDALCreateWarpOptions();
    options->nBandCount = 1;
    // GDALDestroyWarpOptions frees these arrays with GDAL's own allocator, so they must come from
    // CPLMalloc and not from new.
    options->panSrcBands = static_cast<int*>(gdal.CPLMalloc(sizeof(int)));
    options->panDstBands = static_cast<int*>(gdal.CPLMalloc(sizeof(int)));
    options->panSrcBands[0] = options->panDstBands[0] = 1;
    int has_nodata = 0;
    const double nodata = gdal.GDALGetRasterNoDataValue(gdal.GDALGetRasterBand(source.get(), 1), &has_nodata);
    // Telling the warper about the source marker keeps such cells out of the bilinear mean, where
    // they would distort the heights around a gap.
    if (has_nodata != 0) {
        options->padfSrcNoDataReal = static_cast<double*>(gdal.CPLMalloc(sizeof(double)));
        options->padfSrcNoDataReal[0] = nodata;
    }
    options->padfDstNoDataReal = static_cast<double*>(gdal.CPLMalloc(sizeof(double)));
    options->padfDstNoDataReal[0] = kWarpNoData;
    // Target cells start out as the nodata value. Otherwise a cell that no source reaches could
    // stay at 0 and pass for a real height.
    options->papszWarpOptions = gdal.CSLSetNameValue(options->papszWarpOptions, "INIT_DEST", "NO_DATA");
    // The warped dataset is virtual: its cells are computed when they are read, so the source has
    // to stay open as long as it is used. The 0.125 is the error, in pixels, allowed when the
    // transformation is approximated.
    Dataset warped(
        gdal.GDALAutoCreateWarpedVRT(source.get(), from->c_str(), to->c_str(), GRA_Bilinear, 0.125, options),
        DatasetCloser{gdal.GDALClose});
    // GDAL works on its own copy of the options, so they are released here whether or not the warp
    // succeeded.
    gdal.GDALDestroyWarpOptions(options);
    if (!warped) return Failure{name + ": GDAL cannot warp it with the " + transform.Describe() + GdalMessage(gdal)};
    // Declared on the band so that ReadTerrainRaster finds the marker with the same query it uses
    // for an unwarped raster.
    gdal.GDALSetRasterNoDataValue(gdal.GDALGetRasterBand(warped.get(), 1), kWarpNoData);
    return warped;
}

}  // namespace

Result<std::optional<std::string>> ReadRasterCoordinateSystem(const std::filesystem::path& path) {
    const auto loaded = LoadGdal();
    if (!loaded) return Failure{loaded.error()};
    const GdalLibrary& gdal = **loaded;
    Dataset source(gdal.GDALOpen(path.c_str(), GA_ReadOnly), DatasetCloser{gdal.GDALClose});
    if (!source) return Failure{DisplayPath(path) + ": GDAL cannot open it" + GdalMessage(gdal)};
    const char* wkt = gdal.GDALGetProjectionRef(source.get());
    // A raster without a coordinate system is a success with an empty optional, distinct from a
    // file that cannot be opened.
    if (wkt == nullptr || *wkt == '\0') return std::optional<std::string>();
    // The string belongs to the dataset, so it is copied before `source` closes it on return.
    return std::optional<std::string>(wkt);
}

Result<TerrainGrid> ReadTerrainRaster(const std::filesystem::path& path, const MapTransform& transform,
                                      std::optional<double> cell) {
    const auto loaded = LoadGdal();
    if (!loaded) return Failure{loaded.error()};
    const GdalLibrary& gdal = **loaded;
    const std::string name = DisplayPath(path);
    Dataset source(gdal.GDALOpen(path.c_str(), GA_ReadOnly), DatasetCloser{gdal.GDALClose});
    if (!source) return Failure{name + ": GDAL cannot open it" + GdalMessage(gdal)};
    Dataset warped(nullptr, DatasetCloser{gdal.GDALClose});  // closed before the source it reads from
    // A plain shift is added to the origins below, so the heights are taken over without
    // resampling.
    if (!transform.is_shift()) {
        auto made = Warp(gdal, source, transform, name);
        if (!made) return Failure{made.error()};
        warped = std::move(*made);
    }
    GDALDatasetH dataset = warped ? warped.get() : source.get();
    double gt[6];
    if (gdal.GDALGetGeoTransform(dataset, gt) != CE_None) return Failure{name + ": the raster has no georeference"};
    // These two terms are zero exactly when rows and columns run parallel to the axes, which the
    // origin arithmetic below relies on.
    if (gt[2] != 0.0 || gt[4] != 0.0) return Failure{name + ": the raster is rotated; warp it north-up first"};
    const double width = gt[1];
    const double height = std::abs(gt[5]);
    // Written as a negation so that a NaN width is refused too. The widths must agree exactly
    // because the grid stores a single cell size.
    if (!(width > 0.0) || width != height) {
        return Failure{name + ": the raster's cells are not square (" + ShortestDecimal(width) + " by " +
                       ShortestDecimal(height) + "); resample it first"};
    }
    // A requested cell size is only checked against the raster; nothing here resamples to it.
    if (cell && *cell != width) {
        return Failure{name + ": its cells are " + ShortestDecimal(width) + " m" +
                       (transform.is_shift() ? "" : " once reprojected") + ", not the " + ShortestDecimal(*cell) +
                       " m asked for; leave out --cell or resample it first (gdalwarp -tr)"};
    }
    const int nx = gdal.GDALGetRasterXSize(dataset);
    const int ny = gdal.GDALGetRasterYSize(dataset);
    if (ny < 2) return Failure{name + ": a terrain model needs at least two rows"};
    // The factors are widened first, since 100000 x 100000 would overflow an int before the
    // comparison.
    if (static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) > kMaxCells) {
        return Failure{name + ": too large (" + std::to_string(nx) + " x " + std::to_string(ny) + " cells)"};
    }
    GDALRasterBandH band = gdal.GDALGetRasterBand(dataset, 1);
    int has_nodata = 0;
    const double nodata = gdal.GDALGetRasterNoDataValue(band, &has_nodata);
    const bool north_up = gt[5] < 0.0;
    TerrainGrid grid;
    grid.ncols = nx;
    grid.nrows = ny;
    grid.cell = width;
    // gt[0] is the left edge of the first column, while the grid counts from its centre: an edge
    // at 100 with 2 m cells gives 101 before the shift.
    grid.x_origin = gt[0] + 0.5 * width + transform.dx();
    // The southmost raster row ends at y_origin.
    const double south = north_up ? gt[3] - ny * height : gt[3];
    // Row 0 ends at y_origin, one cell above the south edge. With the top at 500 and ten rows of 2
    // m, `south` is 480 and y_origin is 482 before the shift.
    grid.y_origin = south + height + transform.dy();
    grid.cells.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0.0f);
    std::vector<double> row(static_cast<std::size_t>(nx));
    for (int i = 0; i < ny; ++i) {
        // GDAL converts the row to double, so the nodata comparison below happens before the value
        // is narrowed to float. Only one row is held besides the grid.
        if (gdal.GDALRasterIO(band, GF_Read, 0, i, nx, 1, row.data(), nx, 1, GDT_Float64, 0, 0) != CE_None) {
            return Failure{name + ": row " + std::to_string(i) + " cannot be read" + GdalMessage(gdal)};
        }
        // A north-up raster starts with its northmost row, so with ny = 10 raster row 0 goes to
        // grid row 9 and raster row 9 to grid row 0.
        const std::int32_t r = north_up ? ny - 1 - i : i;
        for (std::int32_t c = 0; c < nx; ++c) {
            const double v = row[static_cast<std::size_t>(c)];
            // A nodata value of NaN never compares equal to itself; the height test catches those
            // cells instead.
            const bool absent = !IsTerrainHeight(v) || (has_nodata != 0 && v == nodata);
            grid.at(c, r) = absent ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(v);
        }
    }
    return grid;
}

Result<TerrainGrid> GridGroundPoints(const GroundPoints& ground, const Extent& cover, double cell) {
    const auto loaded = LoadGdal();
    if (!loaded) return Failure{loaded.error()};
    const GdalLibrary& gdal = **loaded;
    // Fewer than three points cannot form a triangle.
    if (ground.x.size() < 3) {
        return Failure{"too few ground points (class 2) to triangulate: " + std::to_string(ground.x.size())};
    }
    if (!(cell > 0.0)) return Failure{"--cell must be positive"};
    // Rounding up covers the whole extent: 10.5 m with 2 m cells needs 6 columns, which reach 12
    // m.
    const double cols = std::ceil((cover.max_x - cover.min_x) / cell);
    const double rows = std::ceil((cover.max_y - cover.min_y) / cell);
    // Checked in double before the casts below: the limits on both counts and on their product
    // make each fit an int32. The negation also refuses NaN and an empty or reversed extent.
    if (!(cols >= 1 && rows >= 2 && cols * rows <= static_cast<double>(kMaxCells))) {
        return Failure{"a grid of " + ShortestDecimal(cols) + " x " + ShortestDecimal(rows) + " cells of " +
                       ShortestDecimal(cell) + " m cannot be made"};
    }
    TerrainGrid grid;
    grid.ncols = static_cast<std::int32_t>(cols);
    grid.nrows = static_cast<std::int32_t>(rows);
    grid.cell = cell;
    const double x_min = cover.min_x;
    const double y_min = cover.min_y;
    // The far edges follow from whole cells and not from `cover`, so GDAL's node spacing equals
    // `cell`. In the example above the edge lies at x_min + 12, not at 10.5.
    const double x_max = x_min + cols * cell;
    const double y_max = y_min + rows * cell;
    grid.cells.assign(static_cast<std::size_t>(grid.ncols) * static_cast<std::size_t>(grid.nrows), 0.0f);
    GDALGridLinearOptions options{};
    // GDAL uses the size to check that caller and library agree on the layout of this structure.
    options.nSizeOfStructure = sizeof(options);
    // With a radius of 0 a node outside the triangulation gets the nodata value and not that of
    // the nearest point.
    options.dfRadius = 0.0;
    // NaN is the grid's own mark for a missing height, so GDAL's output needs no second pass and
    // FillFromNeighbours can work on it directly.
    options.dfNoDataValue = std::numeric_limits<double>::quiet_NaN();
    // GDAL's grid node (i, j) lies at x_min + (i + 0.5) dx, y_min + (j + 0.5) dy, row j = 0
    // the southmost: the terrain grid's layout with its row ends one cell above.
    const CPLErr err = gdal.GDALGridCreate(GGA_Linear, &options, static_cast<GUInt32>(ground.x.size()), ground.x.data(),
                                      ground.y.data(), ground.z.data(), x_min, x_max, y_min, y_max,
                                      static_cast<GUInt32>(grid.ncols), static_cast<GUInt32>(grid.nrows),
                                      GDT_Float32, grid.cells.data(), nullptr, nullptr);
    if (err != CE_None) return Failure{"GDAL cannot grid the ground points" + GdalMessage(gdal)};
    // With x_min and y_min at 0 and 2 m cells, node (0, 0) lies at (1, 1); x_origin is 1 and
    // y_origin is 2, so row 0 covers 0 to 2 around that node.
    grid.x_origin = x_min + 0.5 * cell;
    grid.y_origin = y_min + cell;
    return grid;
}

}  // namespace kuvo3::import
