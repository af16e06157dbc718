#include "maps/join_parts.h"

#include <charconv>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/system_paths.h"
#include "maps/gdal_raster.h"
#include "maps/map_layers.h"
#include "maps/map_summary.h"
#include "maps/quick_look.h"
#include "maps/text_file.h"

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

}  // namespace

StepOutcome JoinMapParts(const std::filesystem::path& maps_dir, UserInterface& ui) {
    const auto fail = [&](const std::string& message) {
        ui.ShowMessage(message);
        return StepOutcome::Failed;
    };
    std::map<int, std::map<int, std::filesystem::path>> parts_by_count;
    std::error_code error;
    for (std::filesystem::directory_iterator it(maps_dir, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_directory()) continue;
        if (const auto part = PartOfFolderName(it->path().filename().string())) {
            parts_by_count[part->second][part->first] = it->path();
        }
    }
    if (error) return fail("Cannot read the maps folder " + DisplayPath(maps_dir) + ": " + error.message() + ".");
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
    MapSummary summary{};
    double cell = 0;
    for (std::size_t l = 0; l < kMapLayers.size(); ++l) {
        const MapLayer& layer = kMapLayers[l];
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
        // GDAL resolves relative sources from the working folder; build from inside the maps folder.
        std::vector<std::filesystem::path> absolute;
        for (const auto& source : sources) absolute.push_back(maps_dir / source);
        auto mosaic = GdalDataset::BuildVrt(vrt, absolute);
        if (!mosaic) return fail(mosaic.error());
        if (auto failure = mosaic->Close()) return fail(failure->message);
        // The summary of the whole map, read back from the mosaic a band of rows at a time.
        auto joined = GdalDataset::Open(vrt);
        if (!joined) return fail(joined.error());
        cell = joined->transform()[1];
        constexpr std::int32_t kRowsAtATime = 256;
        for (std::int32_t row = 0; row < joined->rows(); row += kRowsAtATime) {
            auto values = joined->ReadRows(row, std::min(kRowsAtATime, joined->rows() - row));
            if (!values) return fail(values.error());
            for (const float v : *values) summary[l].Add(v);
        }
    }
    if (!WriteTextFile(maps_dir / "summary.txt", MapSummaryText(summary, cell))) {
        return fail("Cannot write " + DisplayPath(maps_dir / "summary.txt") + ".");
    }
    for (std::size_t l = 0; l < 5; ++l) {
        if (auto failure = WriteQuickLook(maps_dir, kMapLayers[l], ".vrt")) return fail(failure->message);
    }
    ui.SetStatus("Map mosaics of " + std::to_string(count) + " parts written to " + DisplayPath(maps_dir));
    return StepOutcome::Completed;
}

}  // namespace kuvo3
