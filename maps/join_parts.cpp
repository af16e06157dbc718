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
    auto parsed = std::from_chars(at + 5, end, k);
    if (parsed.ec != std::errc() || std::string_view(parsed.ptr, static_cast<std::size_t>(end - parsed.ptr)).rfind("-of-", 0) != 0) {
        return std::nullopt;
    }
    parsed = std::from_chars(parsed.ptr + 4, end, n);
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

// Why the parts do not make one map: parts of one split share the cell, the west edge,
// the width and the coordinate system, and each begins where the one before it ends.
// Empty when they fit.
std::string MismatchOfParts(const std::vector<std::pair<int, PartGrid>>& grids, int count) {
    const auto name = [&](int k) { return "part " + std::to_string(k) + " of " + std::to_string(count); };
    const auto& [first_k, first] = grids.front();
    const double cell = first.transform[1];
    const double tolerance = std::abs(cell) * 1e-6;
    for (std::size_t i = 1; i < grids.size(); ++i) {
        const auto& [k, grid] = grids[i];
        const auto& [previous_k, previous] = grids[i - 1];
        const auto differ = [&, k = k, first_k = first_k](const std::string& what) {
            return "Map " + name(k) + " does not fit " + name(first_k) + ": " + what +
                   ". Remove the parts of other runs and make the missing ones again.";
        };
        if (std::abs(grid.transform[1] - cell) > tolerance || std::abs(grid.transform[5] - first.transform[5]) > tolerance) {
            return differ("its cells are " + MessageNumber(grid.transform[1]) + " m, not " + MessageNumber(cell) + " m");
        }
        if (std::abs(grid.transform[0] - first.transform[0]) > tolerance || grid.columns != first.columns) {
            return differ("it covers another extent (west edge " + MessageNumber(grid.transform[0]) + ", " +
                          std::to_string(grid.columns) + " columns against " + MessageNumber(first.transform[0]) + ", " +
                          std::to_string(first.columns) + ")");
        }
        if (grid.projection != first.projection) return differ("it has another coordinate system");
        const double expected_north = previous.transform[3] + previous.transform[5] * previous.rows;
        if (std::abs(grid.transform[3] - expected_north) > tolerance) {
            return differ("its north edge " + MessageNumber(grid.transform[3]) + " is not the south edge " +
                          MessageNumber(expected_north) + " of " + name(previous_k));
        }
    }
    return {};
}

// Writes a file under a temporary name of this process and renames it into place.
std::optional<Failure> RenameIntoPlace(const std::filesystem::path& partial, const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (!error) return std::nullopt;
    const std::string cause = error.message();
    std::filesystem::remove(partial, error);
    return Failure{"Cannot rename " + DisplayPath(partial) + " to " + DisplayPath(path) + ": " + cause + "."};
}

}  // namespace

StepOutcome JoinMapParts(const std::filesystem::path& maps_dir, UserInterface& ui) {
    const auto fail = [&](const std::string& message) {
        ui.ShowMessage(message);
        return StepOutcome::Failed;
    };
    std::map<int, std::map<int, std::filesystem::path>> parts_by_count;
    std::error_code error;
    std::string unreadable;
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
    for (int k = 1; k <= count; ++k) {
        if (!parts.contains(k)) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
    }
    if (!missing.empty()) {
        return fail("Map parts " + missing + " of " + std::to_string(count) + " are missing in " + DisplayPath(maps_dir) + ".");
    }
    // One run at a time writes the mosaics of a maps folder.
    auto lock = OutputLock::Take(maps_dir / ".kuvo3.lock", "The maps folder " + DisplayPath(maps_dir));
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

    std::int32_t expected_rows = 0;
    for (const auto& [k, grid] : grids) expected_rows += grid.rows;
    const std::string own = ".partial-" + std::to_string(getpid());
    // The six layers, and fit_range where the parts were made with calibrated models.
    std::vector<MapLayer> layers(kMapLayers.begin(), kMapLayers.end());
    if (std::filesystem::is_regular_file(parts.begin()->second / (std::string(kFitRangeLayer.name) + ".tif"), error)) {
        layers.push_back(kFitRangeLayer);
    }
    MapSummary summary(layers.size());
    // The quality flags too, where the parts have them.
    std::optional<QualityCounts> quality;
    std::vector<MapLayer> joined_layers = layers;
    if (std::filesystem::is_regular_file(parts.begin()->second / (std::string(kQualityLayer.name) + ".tif"), error)) {
        quality.emplace();
        joined_layers.push_back(kQualityLayer);
    }
    double cell = 0;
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
        const std::filesystem::path vrt = maps_dir / (std::string(layer.name) + ".vrt");
        // Built under a name of this run's own in the same folder (the sources are stored
        // relative to it), read back, and renamed into place only when complete.
        const std::filesystem::path partial = maps_dir / (std::string(layer.name) + own + ".vrt");
        const auto drop = [&](const std::string& message) {
            std::filesystem::remove(partial, error);
            return fail(message);
        };
        std::vector<std::filesystem::path> absolute;
        for (const auto& source : sources) absolute.push_back(maps_dir / source);
        auto mosaic = GdalDataset::BuildVrt(partial, absolute);
        if (!mosaic) return drop(mosaic.error());
        if (auto failure = mosaic->Close()) return drop(failure->message);
        // The summary of the whole map, read back from the mosaic a band of rows at a time.
        auto joined = GdalDataset::Open(partial);
        if (!joined) return drop(joined.error());
        cell = joined->transform()[1];
        constexpr std::int32_t kRowsAtATime = 256;
        for (std::int32_t row = 0; row < joined->rows(); row += kRowsAtATime) {
            auto values = joined->ReadRows(row, std::min(kRowsAtATime, joined->rows() - row));
            if (!values) return drop(values.error());
            for (const float v : *values) {
                if (flags) {
                    quality->Add(static_cast<std::uint8_t>(v));
                } else {
                    summary[l].Add(v);
                }
            }
        }
        if (joined->rows() != expected_rows || joined->columns() != grids.front().second.columns) {
            return drop("The mosaic " + DisplayPath(vrt) + " does not hold the parts' pixels one to one.");
        }
        if (auto failure = RenameIntoPlace(partial, vrt)) return fail(failure->message);
    }
    if (!WriteTextFile(maps_dir / kMapSummaryFile, MapSummaryText(summary, cell, layers, quality))) {
        return fail("Cannot write " + DisplayPath(maps_dir / kMapSummaryFile) + ".");
    }
    for (std::size_t l = 0; l < 5; ++l) {
        if (auto failure = WriteQuickLook(maps_dir, kMapLayers[l], ".vrt")) return fail(failure->message);
    }
    ui.SetStatus("Map mosaics of " + std::to_string(count) + " parts written to " + DisplayPath(maps_dir));
    return StepOutcome::Completed;
}

}  // namespace kuvo3
