/*
 * Opens the rasters of a maps folder as one set and sums, for a stand's rings, the pixels whose
 * centres lie inside them. OpenStandMaps takes the grid from the first layer and holds the other
 * rasters to it, which lets SumStandPixels use one window and one cell index for all of them.
 * SumStandPixels reads a band, marks the centres inside row by row and hands each marked pixel to
 * AddPixel. CellArea gives the pixel size by which such counts and sums become areas and totals.
 */
#include "stands/stand_maps.h"

#include <algorithm>
#include <cmath>

#include "common/system_paths.h"
#include "maps/map_layers.h"

namespace kuvo3 {
namespace {

// Pixels of a window read at once (per layer), so that a large stand is read a band of
// rows at a time.
constexpr std::int64_t kPixelsAtATime = std::int64_t{1} << 20;

// The error code overload makes a path that cannot be examined count as no file instead of
// throwing.
bool IsFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string LayerFile(std::string_view layer, const std::string& extension) { return std::string(layer) + extension; }

bool SameGrid(const GdalDataset& a, const StandMaps& maps) {
    if (a.columns() != maps.columns || a.rows() != maps.rows) return false;
    const GeoTransform t = a.transform();
    const double tolerance = std::abs(maps.transform[1]) * 1e-6;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (std::abs(t[i] - maps.transform[i]) > tolerance) return false;
    }
    return true;
}

}  // namespace

Result<StandMaps> OpenStandMaps(const std::filesystem::path& folder) {
    StandMaps maps;
    maps.folder = folder;
    const std::string first = std::string(kMapLayers.front().name);
    // The first layer alone picks the extension, mosaics before GeoTIFFs, and the choice then
    // holds for all five estimates: a folder with Vol.vrt but no G.vrt is refused even if G.tif is
    // there.
    if (IsFile(folder / (first + ".vrt"))) {
        maps.extension = ".vrt";
    } else if (IsFile(folder / (first + ".tif"))) {
        maps.extension = ".tif";
    } else {
        return Failure{"The maps folder " + DisplayPath(folder) + " holds no maps (" + first + ".tif or " + first +
                       ".vrt); run --map first."};
    }
    for (std::size_t l = 0; l < maps.estimates.size(); ++l) {
        const std::string file = LayerFile(kMapLayers[l].name, maps.extension);
        if (!IsFile(folder / file)) {
            return Failure{"The maps folder " + DisplayPath(folder) + " lacks " + file + "; run --map first."};
        }
        auto opened = GdalDataset::Open(folder / file);
        if (!opened) return Failure{opened.error()};
        // The first layer has to fill in the grid before SameGrid compares the later ones with it.
        if (l == 0) {
            maps.transform = opened->transform();
            maps.columns = opened->columns();
            maps.rows = opened->rows();
            maps.crs = opened->projection();
            // Elements 2 and 4 are the rotation terms; with both zero a column has one x and a row
            // one y. The negated test of the width also refuses NaN. The height may have either
            // sign, but not zero.
            if (maps.transform[2] != 0 || maps.transform[4] != 0 || !(maps.transform[1] > 0) || maps.transform[5] == 0) {
                return Failure{DisplayPath(folder / file) + " is not a north-up raster; stand totals need the maps' own grid."};
            }
        } else if (!SameGrid(*opened, maps)) {
            return Failure{DisplayPath(folder / file) + " is not on the grid of " +
                           LayerFile(kMapLayers.front().name, maps.extension) + "; run --map again."};
        }
        maps.estimates[l] = std::move(*opened);
    }
    // A join writes the flags as one GeoTIFF beside the layers' mosaics.
    std::filesystem::path quality = folder / LayerFile(kQualityLayer.name, maps.extension);
    if (!IsFile(quality)) quality = folder / LayerFile(kQualityLayer.name, ".tif");
    // Having neither file is no failure: `quality` stays empty and the pixels are summed with no
    // flags set.
    if (IsFile(quality)) {
        auto opened = GdalDataset::Open(quality);
        if (!opened) return Failure{opened.error()};
        if (!SameGrid(*opened, maps)) {
            return Failure{DisplayPath(quality) + " is not on the grid of " +
                           LayerFile(kMapLayers.front().name, maps.extension) + "; run --map again."};
        }
        maps.quality = std::move(*opened);
    }
    return maps;
}

// The height is negative where rows run southwards, hence the absolute value: 16 x -16 gives 256.
double CellArea(const StandMaps& maps) { return std::abs(maps.transform[1] * maps.transform[5]); }

Result<StandSums> SumStandPixels(const StandMaps& maps, const std::vector<Ring>& rings) {
    StandSums sums;
    const PixelWindow window = WindowOfRings(rings, maps.transform, maps.columns, maps.rows);
    // A window without pixels gives zero sums, not a failure, and the division by its columns
    // below needs at least one.
    if (window.columns <= 0 || window.rows <= 0) return sums;
    // A window 3000 columns wide is read 349 rows at a time (1048576 / 3000). The lower bound
    // keeps one row for a window wider than the limit, as a step of zero would never end the loop.
    const auto band_rows = static_cast<std::int32_t>(std::clamp<std::int64_t>(kPixelsAtATime / window.columns, 1, window.rows));
    std::vector<char> inside;
    for (std::int32_t first = window.row; first < window.row + window.rows; first += band_rows) {
        // The last band is cut to the window: 1000 rows in bands of 349 give 349, 349 and 302.
        const std::int32_t count = std::min(band_rows, window.row + window.rows - first);
        std::array<std::vector<float>, 6> values;
        for (std::size_t l = 0; l < values.size(); ++l) {
            // Slots 0 to 4 are the estimates and slot 5 the quality flags; without a quality layer
            // slot 5 stays empty, which is tested below.
            const std::optional<GdalDataset>& layer = l < maps.estimates.size() ? maps.estimates[l] : maps.quality;
            if (!layer) continue;
            auto read = layer->ReadWindow(window.column, first, window.columns, count);
            if (!read) return Failure{read.error()};
            values[l] = std::move(*read);
        }
        for (std::int32_t r = 0; r < count; ++r) {
            // The mask takes the row of the whole raster, while `r` and `at` count from the start
            // of the band.
            MarkCentresInside(rings, maps.transform, window, first + r, inside);
            for (std::int32_t c = 0; c < window.columns; ++c) {
                if (inside[static_cast<std::size_t>(c)] == 0) continue;
                const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(window.columns) +
                                       static_cast<std::size_t>(c);
                StandPixel pixel{values[0][at], values[1][at], values[2][at], values[3][at], values[4][at], 0};
                if (!values[5].empty()) {
                    // The range is checked before the cast because converting a float that does
                    // not fit the byte is undefined; NaN fails the test too and leaves the flags
                    // at 0.
                    const float bits = values[5][at];
                    // A Byte raster read as floats: whole numbers from 0 to 255.
                    if (bits >= 0 && bits <= 255) pixel.quality = static_cast<std::uint8_t>(bits);
                }
                AddPixel(sums, pixel);
            }
        }
    }
    return sums;
}

}  // namespace kuvo3
