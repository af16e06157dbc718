#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "common/message_text.h"
#include "common/number_format.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "import/coordinate_system.h"
#include "import/file_pulses.h"
#include "import/import_record.h"
#include "import/import_steps.h"
#include "import/point_file.h"
#include "import/repeated_inputs.h"
#include "import/staged_files.h"
#include "import/tile_grid_extent.h"
#include "import/tile_store.h"

namespace kuvo3::import {
namespace {

// Opens every file and checks that each lands in the grid, holds the points its header
// gives, and is given once. With `choose_shift`, files that all lie outside the grid make
// `transform` the shift that brings their extent in, when there is one.
Result<std::vector<PointFile>> OpenAll(const std::vector<std::filesystem::path>& paths, MapTransform& transform,
                                       bool choose_shift, std::optional<MapTransform>& chosen) {
    const auto once = RefuseRepeatedInputs(paths);
    if (!once) return Failure{once.error()};
    std::vector<PointFile> files;
    for (const auto& path : paths) {
        auto file = OpenPointFile(path);
        if (!file) return Failure{file.error()};
        const auto count = CheckPointCount(*file);
        if (!count) return Failure{count.error()};
        files.push_back(std::move(*file));
    }
    auto placed = PlaceInGrid(files, transform, choose_shift);
    if (!placed) return Failure{placed.error()};
    chosen = *placed;
    return files;
}

Result<PointsSummary> Import(const PointsRequest& request, const ProgressSink& progress) {
    if (request.sensor_height && !std::isfinite(*request.sensor_height)) {
        return Failure{"--sensor-height must be a finite number, not " + MessageNumber(*request.sensor_height)};
    }
    // The import is alone with the root's tiles: no other import, no Step 3 or map reading them.
    auto tiles_lock = OutputLock::TakeTiles(request.root, OutputLock::TileUse::Import);
    if (!tiles_lock) return Failure{tiles_lock.error()};
    MapTransform transform = request.transform;
    std::optional<MapTransform> chosen;
    auto files = OpenAll(request.files, transform, request.choose_shift, chosen);
    if (!files) return Failure{files.error()};
    if (transform.is_shift()) {
        // The system the files record, or --crs or import.txt where none does.
        const auto system = SystemOfFiles(*files, request.transform.survey_system());
        if (!system) return Failure{system.error()};
        if (*system) transform.SetSurveySystem(**system);
        if (chosen && *system) chosen->SetSurveySystem(**system);
    }
    const auto compatible = CheckRecordedTransform(request.root, transform);
    if (!compatible) return Failure{compatible.error()};
    std::uint64_t total = 0;
    for (const auto& f : *files) total += ExpectedPoints(f);
    const std::size_t budget = MemoryBudgetBytes(request.memory_mb);
    // Half the budget holds the pulses of the tiles; the other half sorts a file whose echoes
    // come in another order than along its flight lines.
    ScratchSpace scratch(request.root);
    TileStore store(budget / 2, &scratch);
    PulseTally tally;
    std::uint64_t before_file = 0;
    double shown = 0;
    for (const auto& file : *files) {
        const auto position = [&](std::uint64_t read) {
            if (!progress || total == 0) return;
            // A file read again holds the bar where it was.
            shown = std::max(shown, static_cast<double>(std::min(before_file + read, total)) / static_cast<double>(total));
            progress(shown);
        };
        // A LAZ file is costly to decode twice, a LAS file cheap to read again.
        const FileReading how{budget / 2, file.header.compressed, request.incomplete};
        const auto filed = FilePulses(file, transform, store, scratch, how, tally, position);
        if (!filed) return Failure{filed.error() + "; no tile was replaced"};
        before_file += ExpectedPoints(file);
    }
    PointsSummary summary;
    summary.points_read = tally.points_read;
    summary.drops = tally.drops;
    const double highest = tally.highest;
    if (store.pulse_count() == 0) return Failure{"no complete pulse lies in the tile grid; no tile was written"};
    summary.sensor_height = request.sensor_height.value_or(highest + kSensorClearance);
    if (!request.sensor_height && !(summary.sensor_height > highest)) {
        return Failure{"the points reach Z " + MessageNumber(highest) +
                       ", too high for a nominal sensor above them; the files' Z scale or offset is wrong"};
    }
    if (!(summary.sensor_height > highest)) {
        return Failure{"--sensor-height " + MessageNumber(summary.sensor_height) +
                       " does not lie above the highest point read (" + MessageNumber(highest) +
                       "); every distance value would be wrong. Give a greater height or leave it out "
                       "(the highest point + 1000 m)"};
    }
    StagedFiles staged;
    staged.UseJournal(request.root);
    const auto tiles = StageTiles(store, request.root, summary.sensor_height, staged);
    if (!tiles) return Failure{tiles.error() + "; no tile was replaced"};
    const auto record = StageTransformRecord(request.root, transform, staged);
    if (!record) return Failure{record.error() + "; no tile was replaced"};
    const auto moved = staged.Commit();
    if (!moved) return Failure{moved.error()};
    summary.tiles = tiles->tiles;
    summary.pulses_written = store.pulse_count();
    summary.covered_m2 = tiles->covered_m2;
    summary.chosen_shift = chosen;
    return summary;
}

}  // namespace

std::optional<std::string> IncompleteDropNote(const PointsSummary& s) {
    const PulseDrops& d = s.drops;
    const std::uint64_t missing = d.missing_first + d.missing_last;
    const std::uint64_t met = s.pulses_written + missing + d.inconsistent + d.outside_grid;
    if (met == 0 || 20 * missing <= met) return std::nullopt;
    return FormatNumber(100.0 * static_cast<double>(missing) / static_cast<double>(met), "0.0") +
           " % of the pulses were dropped for a missing first or last return; --incomplete keep keeps them "
           "(first echo: the lowest-numbered return present; last: the highest)";
}

std::size_t MemoryBudgetBytes(std::size_t memory_mb) {
    const std::size_t mb = std::clamp<std::size_t>(memory_mb, kLeastImportMemoryMb, std::size_t{1} << 30);
    return mb << 20U;
}

Result<PointsSummary> ImportPoints(const PointsRequest& request, const ProgressSink& progress) {
    try {
        return Import(request, progress);
    } catch (const std::bad_alloc&) {
        return Failure{"not enough memory to import these points; no tile was replaced"};
    } catch (const std::length_error&) {
        return Failure{"not enough memory to import these points; no tile was replaced"};
    }
}

}  // namespace kuvo3::import
