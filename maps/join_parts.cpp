/*
 * Turns the parts of a split map run into maps of the whole area. JoinMapParts() collects the part
 * folders, insists on one N with no K missing, and has MismatchOfParts() check that the parts tile
 * one rectangle. It then builds a VRT mosaic per layer and reads it back for the summary and the
 * median pulse count. The quality flags come last, since WriteJoinedFlags() needs that median and
 * the finished pulses mosaic. The VRTs only refer to the rasters in the part folders, so those
 * have to stay.
 */
#include "maps/join_parts.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/message_text.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "maps/gdal_raster.h"
#include "maps/map_layers.h"
#include "maps/map_summary.h"
#include "maps/pixel_quality.h"
#include "maps/quick_look.h"
#include "common/text_file.h"

namespace kuvo3 {
namespace {

// K and N of a folder named part-K-of-N, or nothing.
std::optional<std::pair<int, int>> PartOfFolderName(const std::string& name) {
    int k = 0;
    int n = 0;
    const char* at = name.c_str();
    const char* end = at + name.size();
    if (name.rfind("part-", 0) != 0) return std::nullopt;
    // The 5 skips "part-" and the 4 below skips "-of-", so part-3-of-12 gives (3, 12). A number
    // too large for an int is reported in ec and refused.
    auto parsed = std::from_chars(at + 5, end, k);
    if (parsed.ec != std::errc() || std::string_view(parsed.ptr, static_cast<std::size_t>(end - parsed.ptr)).rfind("-of-", 0) != 0) {
        return std::nullopt;
    }
    parsed = std::from_chars(parsed.ptr + 4, end, n);
    // Trailing text, as in part-3-of-12b, and a K above N, as in part-5-of-3, are refused.
    // Together the two bounds also make n at least 1.
    if (parsed.ec != std::errc() || parsed.ptr != end || k < 1 || k > n) return std::nullopt;
    return std::make_pair(k, n);
}

// The grid of a part, from its Vol.tif.
struct PartGrid {
    GeoTransform transform{};
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::string projection;
};

// A part's pixels in the cells of the first part's grid: [column, column + columns) x [row, row + rows).
struct PartCells {
    // Negative where a part lies west of the first part, as `row` is for one further north.
    long long column = 0;
    long long row = 0;
    long long columns = 0;
    long long rows = 0;
};

// Why the parts do not make one map: parts of one split share the cell and the coordinate
// system, lie on the cells of one grid, and cover one rectangle once, without an overlap
// or a gap. Empty when they fit.
std::string MismatchOfParts(const std::vector<std::pair<int, PartGrid>>& grids, int count) {
    const auto name = [&](int k) { return "part " + std::to_string(k) + " of " + std::to_string(count); };
    // `grids` must not be empty. JoinMapParts() fills it in ascending K, so the part of the lowest
    // K is the one the others are measured against.
    const auto& [first_k, first] = grids.front();
    const double cell = first.transform[1];
    // One millionth of a cell, which is 0.00001 m for cells of 10 m.
    const double tolerance = std::abs(cell) * 1e-6;
    std::vector<PartCells> cells;
    for (std::size_t i = 0; i < grids.size(); ++i) {
        const auto& [k, grid] = grids[i];
        const auto differ = [&, k = k, first_k = first_k](const std::string& what) {
            return "Map " + name(k) + " does not fit " + name(first_k) + ": " + what +
                   ". Remove the parts of other runs and make the missing ones again.";
        };
        if (std::abs(grid.transform[1] - cell) > tolerance || std::abs(grid.transform[5] - first.transform[5]) > tolerance) {
            return differ("its cells are " + MessageNumber(grid.transform[1]) + " m, not " + MessageNumber(cell) + " m");
        }
        // Compared as text, so two spellings of one system count as different.
        if (grid.projection != first.projection) return differ("it has another coordinate system");
        // Cells east and south of the first part; Y falls from row to row, hence the swapped order
        // in `down`. With 10 m cells, a west edge 2560 m further east gives 256. Both divide by
        // the cell width, so cells are taken as square.
        const double across = (grid.transform[0] - first.transform[0]) / cell;
        const double down = (first.transform[3] - grid.transform[3]) / cell;
        if (std::abs(across - std::round(across)) > 1e-6 || std::abs(down - std::round(down)) > 1e-6) {
            return differ("its west edge " + MessageNumber(grid.transform[0]) + " or north edge " +
                          MessageNumber(grid.transform[3]) + " does not lie on a cell edge of its grid");
        }
        // Rounding off the tolerated remainder lets the checks below work on exact integers.
        cells.push_back({std::llround(across), std::llround(down), grid.columns, grid.rows});
    }
    // Grows into the rectangle around the parts while `pixels` adds up their areas.
    PartCells all = cells.front();
    long long pixels = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const PartCells& a = cells[i];
        for (std::size_t j = 0; j < i; ++j) {
            const PartCells& b = cells[j];
            // The ranges are half open, so parts that only touch are apart: columns 0 to 99 and
            // 100 to 199 share none.
            const bool apart = a.column >= b.column + b.columns || b.column >= a.column + a.columns ||
                               a.row >= b.row + b.rows || b.row >= a.row + a.rows;
            if (!apart) {
                return "Map " + name(grids[i].first) + " overlaps " + name(grids[j].first) +
                       ": they are parts of different runs. Remove the parts of other runs and make the missing ones "
                       "again.";
            }
        }
        // The far edges are computed before the origin moves, because they are derived from it:
        // joining columns [0, 100) with [-50, 0) gives east 100, then column -50 and a width of
        // 150.
        const long long east = std::max(all.column + all.columns, a.column + a.columns);
        const long long south = std::max(all.row + all.rows, a.row + a.rows);
        all.column = std::min(all.column, a.column);
        all.row = std::min(all.row, a.row);
        all.columns = east - all.column;
        all.rows = south - all.row;
        pixels += a.columns * a.rows;
    }
    // Without overlaps, the areas add up to the rectangle only if nothing is left open. Three 100
    // x 100 parts of a 2 x 2 layout give 30000 pixels against 40000.
    if (pixels != all.columns * all.rows) {
        return "The map parts of " + std::to_string(count) + " leave gaps in the rectangle they span (" +
               std::to_string(all.columns) + " x " + std::to_string(all.rows) + " pixels, " +
               std::to_string(pixels) + " in the parts): they are parts of different runs. Remove the parts of other "
               "runs and make the missing ones again.";
    }
    return {};
}

// Writes a file under a temporary name of this process and renames it into place.
std::optional<Failure> RenameIntoPlace(const std::filesystem::path& partial, const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (!error) return std::nullopt;
    // Copied now, as remove() below overwrites `error`.
    const std::string cause = error.message();
    std::filesystem::remove(partial, error);
    return Failure{"Cannot rename " + DisplayPath(partial) + " to " + DisplayPath(path) + ": " + cause + "."};
}

// The joined quality flags as one GeoTIFF at `path` (under a temporary name, then renamed):
// each part's flags, with the few-pulses flag judged again against the median of the
// whole map's pulses (a part judged its own). Counts the flags into `counts`.
std::optional<Failure> WriteJoinedFlags(const GdalDataset& flags, const GdalDataset& pulses, double median,
                                        const std::filesystem::path& path, const std::string& own,
                                        QualityCounts& counts) {
    // With process id 1234, x.tif becomes x.partial-1234.tif; the ending keeps it apart from the
    // partial VRT of the same layer, which is the input here.
    std::filesystem::path partial = path;
    partial.replace_extension();
    partial += own + ".tif";
    const std::string projection = flags.projection();
    auto out = GdalDataset::CreateFlagsGeoTiff(partial, flags.columns(), flags.rows(), flags.transform(),
                                               projection.empty() ? std::nullopt : std::optional<std::string>(projection));
    if (!out) return Failure{out.error()};
    // Closes the dataset before its file is removed. After a failed Close() this second one finds
    // nothing left to close.
    const auto drop = [&](const std::string& message) {
        out->Close();
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return Failure{message};
    };
    // As high as the GeoTIFF's tiles, so a row of tiles is written in one go: 600 rows go as 256,
    // 256 and 88.
    constexpr std::int32_t kRowsAtATime = 256;
    for (std::int32_t row = 0; row < flags.rows(); row += kRowsAtATime) {
        const std::int32_t rows = std::min(kRowsAtATime, flags.rows() - row);
        auto values = flags.ReadRows(row, rows);
        if (!values) return drop(values.error());
        auto counted = pulses.ReadRows(row, rows);
        if (!counted) return drop(counted.error());
        // Both vectors must describe the same pixels index by index, which is why the two mosaics
        // are built from the same parts in the same layout.
        JudgeFewPulses(*values, *counted, median, counts);
        if (auto failure = out->WriteRows(row, rows, values->data())) return drop(failure->message);
    }
    // Overviews are computed from the pixels already written, so they follow the last row. Close()
    // precedes the rename so that a file whose flush failed does not get the final name.
    if (auto failure = out->BuildOverviews()) return drop(failure->message);
    if (auto failure = out->Close()) return drop(failure->message);
    return RenameIntoPlace(partial, path);
}

}  // namespace

// Each failure is shown through `ui` and ends the join with StepOutcome::Failed. The checks on
// folders and grids run before the first mosaic is built; after that, layers go into place one at
// a time, so a later failure leaves those already renamed.
StepOutcome JoinMapParts(const std::filesystem::path& maps_dir, UserInterface& ui) {
    const auto fail = [&](const std::string& message) {
        ui.ShowMessage(message);
        return StepOutcome::Failed;
    };
    // Keyed by N, then by K. The order of std::map gives the parts in ascending K everywhere
    // below.
    std::map<int, std::map<int, std::filesystem::path>> parts_by_count;
    std::error_code error;
    std::string unreadable;
    // increment(error) reports a failure where ++ would throw; the error also ends the loop and is
    // checked after it.
    for (std::filesystem::directory_iterator it(maps_dir, error), end; !error && it != end; it.increment(error)) {
        const auto part = PartOfFolderName(it->path().filename().string());
        if (!part) continue;
        std::error_code status_error;
        const bool folder = it->is_directory(status_error);
        if (status_error) {
            unreadable = DisplayPath(it->path()) + ": " + status_error.message();
            continue;
        }
        if (folder) parts_by_count[part->second][part->first] = it->path();
    }
    if (error) return fail("Cannot read the maps folder " + DisplayPath(maps_dir) + ": " + error.message() + ".");
    if (!unreadable.empty()) return fail("Cannot read the map part " + unreadable + ".");
    if (parts_by_count.empty()) return fail("There are no map parts (part-K-of-N folders) in " + DisplayPath(maps_dir) + ".");
    if (parts_by_count.size() > 1) {
        return fail("The maps folder " + DisplayPath(maps_dir) +
                    " holds parts of different splits (part-K-of-N with more than one N); remove the old ones.");
    }
    const auto& [count, parts] = *parts_by_count.begin();
    std::string missing;
    // PartOfFolderName() keeps K within 1 to N, so once none is missing, `parts` holds exactly N
    // folders.
    for (int k = 1; k <= count; ++k) {
        if (!parts.contains(k)) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
    }
    if (!missing.empty()) {
        return fail("Map parts " + missing + " of " + std::to_string(count) + " are missing in " + DisplayPath(maps_dir) + ".");
    }
    // One run at a time writes the mosaics of a maps folder.
    auto lock = OutputLock::Take(maps_dir / ".kuvo3.lock", "The maps folder " + DisplayPath(maps_dir));
    // The lock is a local of the whole function, so the mosaics, the summary and the quick looks
    // are written while it exists.
    if (!lock) return fail(lock.error());
    std::vector<std::pair<int, PartGrid>> grids;
    for (const auto& [k, folder] : parts) {
        const std::filesystem::path first_layer = folder / (std::string(kMapLayers.front().name) + ".tif");
        if (!std::filesystem::is_regular_file(first_layer, error)) {
            return fail("Map part " + std::to_string(k) + " of " + std::to_string(count) + " is not complete: " +
                        DisplayPath(first_layer) + " is missing.");
        }
        auto dataset = GdalDataset::Open(first_layer);
        if (!dataset) return fail(dataset.error());
        grids.push_back({k, PartGrid{dataset->transform(), dataset->columns(), dataset->rows(), dataset->projection()}});
    }
    if (const std::string mismatch = MismatchOfParts(grids, count); !mismatch.empty()) return fail(mismatch);

    std::int64_t expected_pixels = 0;
    // Cast before multiplying: 50000 x 50000 pixels are 2,500,000,000, more than an int32 holds.
    for (const auto& [k, grid] : grids) expected_pixels += static_cast<std::int64_t>(grid.columns) * grid.rows;
    const std::string own = ".partial-" + std::to_string(getpid());
    // The six layers, and fit_range where the parts were made with calibrated models.
    std::vector<MapLayer> layers(kMapLayers.begin(), kMapLayers.end());
    // The part of the lowest K decides; when it has the layer, the loop below fails on any other
    // part without it.
    if (std::filesystem::is_regular_file(parts.begin()->second / (std::string(kFitRangeLayer.name) + ".tif"), error)) {
        layers.push_back(kFitRangeLayer);
    }
    MapSummary summary(layers.size());
    // The quality flags too, where the parts have them.
    std::optional<QualityCounts> quality;
    std::vector<MapLayer> joined_layers = layers;
    if (std::filesystem::is_regular_file(parts.begin()->second / (std::string(kQualityLayer.name) + ".tif"), error)) {
        quality.emplace();
        // Has to stay last: the loop takes the index layers.size() as the flags, and by then the
        // pulses mosaic is in place and `median` is complete.
        joined_layers.push_back(kQualityLayer);
    }
    double cell = 0;
    PulseCountMedian median;  // of the whole map's pulses
    for (std::size_t l = 0; l < joined_layers.size(); ++l) {
        const MapLayer& layer = joined_layers[l];
        const bool flags = l >= layers.size();
        const std::string file = std::string(layer.name) + ".tif";
        std::vector<std::filesystem::path> sources;
        for (const auto& [k, folder] : parts) {
            if (!std::filesystem::is_regular_file(folder / file, error)) {
                return fail("Map part " + std::to_string(k) + " of " + std::to_string(count) + " is not complete: " +
                            DisplayPath(folder / file) + " is missing.");
            }
            // Relative to the mosaic, so the maps folder can be moved as a whole.
            sources.push_back(folder.filename() / file);
        }
        // The flags are joined into one GeoTIFF of their own; the layers into VRT mosaics.
        const std::filesystem::path vrt = maps_dir / (std::string(layer.name) + (flags ? ".tif" : ".vrt"));
        // Built under a name of this run's own in the same folder (the sources are stored
        // relative to it), read back, and renamed into place only when complete.
        const std::filesystem::path partial = maps_dir / (std::string(layer.name) + own + ".vrt");
        const auto drop = [&](const std::string& message) {
            std::filesystem::remove(partial, error);
            return fail(message);
        };
        // GDAL opens the sources by these paths, so they have to lead there from the working
        // directory, not from the maps folder.
        std::vector<std::filesystem::path> absolute;
        for (const auto& source : sources) absolute.push_back(maps_dir / source);
        auto mosaic = GdalDataset::BuildVrt(partial, absolute);
        if (!mosaic) return drop(mosaic.error());
        // Closing writes the VRT to disk, which the Open() below depends on.
        if (auto failure = mosaic->Close()) return drop(failure->message);
        // The summary of the whole map, read back from the mosaic a band of rows at a time.
        auto joined = GdalDataset::Open(partial);
        if (!joined) return drop(joined.error());
        cell = joined->transform()[1];
        // MismatchOfParts() saw the first layer only; this count can catch another layer whose
        // rasters differ in size.
        if (static_cast<std::int64_t>(joined->rows()) * joined->columns() != expected_pixels) {
            return drop("The mosaic " + DisplayPath(vrt) + " does not hold the parts' pixels one to one.");
        }
        if (flags) {
            auto pulses = GdalDataset::Open(maps_dir / (std::string(kMapLayers[5].name) + ".vrt"));
            if (!pulses) return drop(pulses.error());
            auto failure = WriteJoinedFlags(*joined, *pulses, median.Median(), vrt, own, *quality);
            // The mosaic of flags served only as input and goes whether the join worked or not.
            std::filesystem::remove(partial, error);
            if (failure) return fail(failure->message);
            continue;
        }
        const bool counts_pulses = layer.name == kMapLayers[5].name;
        constexpr std::int32_t kRowsAtATime = 256;
        // Keeps at most 256 rows in memory, however tall the map is.
        for (std::int32_t row = 0; row < joined->rows(); row += kRowsAtATime) {
            auto values = joined->ReadRows(row, std::min(kRowsAtATime, joined->rows() - row));
            if (!values) return drop(values.error());
            for (const float v : *values) {
                summary[l].Add(v);
                if (counts_pulses) median.Add(v);
            }
        }
        // RenameIntoPlace() removes the partial file itself when it fails, so fail() is enough
        // here instead of drop().
        if (auto failure = RenameIntoPlace(partial, vrt)) return fail(failure->message);
    }
    // Waits for the last layer, because the flags are counted into `quality` there; it stays empty
    // where the parts have none.
    if (!WriteTextFile(maps_dir / kMapSummaryFile, MapSummaryText(summary, cell, layers, quality))) {
        return fail("Cannot write " + DisplayPath(maps_dir / kMapSummaryFile) + ".");
    }
    // Covers the first five layers; the pulse counts at index 5, fit_range and the flags get no
    // quick look. It follows the loop because the .vrt files have their final names only after the
    // renames.
    for (std::size_t l = 0; l < 5; ++l) {
        if (auto failure = WriteQuickLook(maps_dir, kMapLayers[l], ".vrt")) return fail(failure->message);
    }
    ui.SetStatus("Map mosaics of " + std::to_string(count) + " parts written to " + DisplayPath(maps_dir));
    return StepOutcome::Completed;
}

}  // namespace kuvo3
