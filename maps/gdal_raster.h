#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace kuvo3 {

// The six numbers of a raster's geotransform: X of the west edge, cell width, 0, Y of the
// north edge, 0, minus the cell height.
using GeoTransform = std::array<double, 6>;

// Whether two coordinate system definitions (such as "EPSG:3067" and a WKT) name the same
// system; a definition GDAL does not know is a failure naming it.
Result<bool> SameCoordinateSystem(const std::string& a, const std::string& b);

// An open GDAL dataset, closed with the object. Only this wrapper talks to GDAL; every
// GDAL failure comes back as a value carrying GDAL's own text.
class GdalDataset {
public:
    GdalDataset(GdalDataset&&) noexcept = default;
    GdalDataset& operator=(GdalDataset&&) noexcept = default;
    ~GdalDataset();

    // A new single-band Float32 GeoTIFF at `path`: tiled, compressed, NaN as nodata, the
    // geotransform given and, when `crs` names one (such as "EPSG:3067"), that coordinate system.
    static Result<GdalDataset> CreateFloat32GeoTiff(const std::filesystem::path& path, std::int32_t columns,
                                                    std::int32_t rows, const GeoTransform& transform,
                                                    const std::optional<std::string>& crs);

    // A new single-band Byte GeoTIFF of bit flags at `path`, tiled and compressed like the
    // Float32 ones, without a nodata value (0 is no flag); its overviews take the nearest
    // pixel's flags.
    static Result<GdalDataset> CreateFlagsGeoTiff(const std::filesystem::path& path, std::int32_t columns,
                                                  std::int32_t rows, const GeoTransform& transform,
                                                  const std::optional<std::string>& crs);

    // An existing raster, read only.
    static Result<GdalDataset> Open(const std::filesystem::path& path);

    // A VRT at `path` that mosaics `sources` (rasters of the same cell size and band layout).
    static Result<GdalDataset> BuildVrt(const std::filesystem::path& path,
                                        const std::vector<std::filesystem::path>& sources);

    std::int32_t columns() const;
    std::int32_t rows() const;
    GeoTransform transform() const;
    std::string projection() const;

    // Writes `count` full rows from `first_row` on (row-major, `columns()` values a row).
    std::optional<Failure> WriteRows(std::int32_t first_row, std::int32_t count, const float* values);

    // Reads `count` full rows of band 1 from `first_row` on, row-major.
    Result<std::vector<float>> ReadRows(std::int32_t first_row, std::int32_t count) const;

    // Reads a window of band 1 (`count_columns` x `count_rows` pixels from column
    // `first_column` and row `first_row` on, which must lie inside the raster), row-major.
    Result<std::vector<float>> ReadWindow(std::int32_t first_column, std::int32_t first_row, std::int32_t count_columns,
                                          std::int32_t count_rows) const;

    // Reads band 1 whole, row-major.
    Result<std::vector<float>> ReadAll() const;

    // Reads band 1 resampled to width x height (from the overviews where they fit).
    Result<std::vector<float>> ReadResampled(std::int32_t width, std::int32_t height) const;

    // Builds overviews (2, 4, 8 ... until one fits in a tile of the file): averaged, or
    // nearest for flags. A raster that fits in one tile has none.
    std::optional<Failure> BuildOverviews();

    // Flushes and closes the dataset; a failure names the file.
    std::optional<Failure> Close();

private:
    struct Closer {
        void operator()(void* dataset) const;
    };
    GdalDataset(void* dataset, std::filesystem::path path);
    static Result<GdalDataset> CreateGeoTiff(const std::filesystem::path& path, std::int32_t columns, std::int32_t rows,
                                             const GeoTransform& transform, const std::optional<std::string>& crs,
                                             bool flags);
    void* handle() const;

    std::unique_ptr<void, Closer> dataset_;
    std::filesystem::path path_;
    const char* overview_resampling_ = "AVERAGE";
};

}  // namespace kuvo3
