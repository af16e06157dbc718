/*
 * Totals the maps over every stand and writes the result as a table and a geopackage into the maps
 * folder. The folder's lock comes first, then the maps are opened, because the stands are read
 * into the maps' coordinate system. All sums are in memory before any output is written, so a
 * failure up to then leaves earlier outputs as they were. The outputs are then written under
 * temporary names and renamed.
 */
#include "stands/stand_command.h"

#include <unistd.h>

#include <vector>

#include "common/output_lock.h"
#include "common/system_paths.h"
#include "common/text_file.h"
#include "stands/stand_layer.h"
#include "stands/stand_maps.h"
#include "stands/stand_output.h"

namespace kuvo3 {
namespace {

// What a run that was killed while writing may have left: files named .stands-PID.*.
void RemoveLeftovers(const std::filesystem::path& folder) {
    // Gathers the paths first, because whether a running directory iterator notices removals is
    // unspecified. The prefix matches the files of any process, so the caller must hold the
    // folder's lock. Errors are ignored: a leftover that stays does not stop the run.
    std::error_code error;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with(".stands-")) leftovers.push_back(it->path());
    }
    for (const auto& path : leftovers) std::filesystem::remove(path, error);
}

}  // namespace

Result<StandTotalsSummary> WriteStandTotals(const StandTotalsOptions& options) {
    const std::filesystem::path& folder = options.maps_dir;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return Failure{"The maps folder " + DisplayPath(folder) + " does not exist; run --map first."};
    }
    auto lock = OutputLock::Take(folder / ".kuvo3.lock", "The maps folder " + DisplayPath(folder));
    if (!lock) return Failure{lock.error()};
    const auto maps = OpenStandMaps(folder);
    if (!maps) return Failure{maps.error()};
    auto stands = ReadStands(options.stands_file, options.id_column, maps->crs);
    if (!stands) return Failure{stands.error()};

    std::vector<StandRow> rows;
    rows.reserve(stands->size());
    for (Stand& stand : *stands) {
        const auto sums = SumStandPixels(*maps, stand.rings);
        if (!sums) return Failure{sums.error()};
        // Worked out before the row is built, as the move below takes the stand's contents.
        const StandFigures figures = FiguresOf(*sums, stand.area_m2, CellArea(*maps), maps->quality.has_value());
        rows.push_back(StandRow{std::move(stand), figures});
    }

    RemoveLeftovers(folder);
    const std::string own = ".stands-" + std::to_string(getpid());
    const std::filesystem::path partial_gpkg = folder / (own + ".gpkg");
    const std::filesystem::path partial_csv = folder / (own + ".csv");
    const auto drop = [&](const std::string& message) {
        std::error_code ignored;
        std::filesystem::remove(partial_gpkg, ignored);
        std::filesystem::remove(partial_csv, ignored);
        return Failure{message};
    };
    const StandTotalsSummary summary{rows.size(), folder / kStandsCsvName, folder / kStandsGeoPackageName};
    if (auto failure = WriteStandsGeoPackage(partial_gpkg, rows, maps->crs)) return drop(failure->message);
    if (!WriteTextFile(partial_csv, StandsCsvText(rows))) return drop("Cannot write " + DisplayPath(partial_csv) + ".");
    // Each pair shares a folder, so a rename stays within one file system and replaces an earlier
    // output in one step.
    for (const auto& [from, to] : {std::pair{partial_gpkg, summary.geopackage}, std::pair{partial_csv, summary.csv}}) {
        std::filesystem::rename(from, to, error);
        if (error) return drop("Cannot rename " + DisplayPath(from) + " to " + DisplayPath(to) + ": " + error.message() + ".");
    }
    return summary;
}

}  // namespace kuvo3
