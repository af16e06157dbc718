#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_set>

#include "common/message_text.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "import/import_record.h"
#include "import/import_steps.h"
#include "import/point_file.h"
#include "import/repeated_inputs.h"
#include "import/staged_files.h"
#include "import/tile_grid_extent.h"
#include "import/tile_store.h"

namespace kuvo3::import {
namespace {

constexpr double kCoverCell = 10.0;

// Opens every file and checks that each lands in the grid, holds the points its header
// gives, and is given once.
Result<std::vector<PointFile>> OpenAll(const std::vector<std::filesystem::path>& paths, const MapTransform& transform) {
    const auto once = RefuseRepeatedInputs(paths);
    if (!once) return Failure{once.error()};
    std::vector<PointFile> files;
    for (const auto& path : paths) {
        auto file = OpenPointFile(path);
        if (!file) return Failure{file.error()};
        const auto count = CheckPointCount(*file);
        if (!count) return Failure{count.error()};
        const LasHeader& h = file->header;
        const Extent extent = TransformExtent(Extent{h.min[0], h.min[1], h.max[0], h.max[1]}, transform);
        if (!TouchesTileGrid(extent)) return Failure{OutsideGridMessage(DisplayPath(path), extent, transform)};
        files.push_back(std::move(*file));
    }
    return files;
}

// Reads one file's points in map coordinates; `keep` selects them.
template <class Keep, class Add>
Result<std::uint64_t> ReadMapPoints(const PointFile& file, const MapTransform& transform, Keep keep, Add add,
                                    const std::function<void(std::uint64_t)>& advanced) {
    std::vector<double> x;
    std::vector<double> y;
    std::uint64_t order = 0;
    return ReadPoints(file, [&](std::span<const LasPoint> points) {
        x.resize(points.size());
        y.resize(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            x[i] = points[i].x;
            y[i] = points[i].y;
        }
        transform.Apply(x, y);
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (keep(points[i])) add(points[i], x[i], y[i], order);
            ++order;
        }
        advanced(points.size());
    });
}

Result<PointsSummary> Import(const PointsRequest& request, const ProgressSink& progress) {
    if (request.sensor_height && !std::isfinite(*request.sensor_height)) {
        return Failure{"--sensor-height must be a finite number, not " + MessageNumber(*request.sensor_height)};
    }
    // The import is alone with the root's tiles: no other import, no Step 3 or map reading them.
    auto tiles_lock = OutputLock::TakeTiles(request.root, OutputLock::TileUse::Import);
    if (!tiles_lock) return Failure{tiles_lock.error()};
    auto files = OpenAll(request.files, request.transform);
    if (!files) return Failure{files.error()};
    const auto compatible = CheckRecordedTransform(request.root, request.transform);
    if (!compatible) return Failure{compatible.error()};
    PointsSummary summary;
    std::uint64_t total = 0;
    for (const auto& f : *files) total += ExpectedPoints(f);
    // The nominal sensor lies above the highest point read; a header's bounds may lie.
    double highest = -std::numeric_limits<double>::infinity();
    TileStore store;
    std::unordered_set<std::int64_t> covered;
    std::uint64_t done = 0;
    const auto advanced = [&](std::uint64_t n) {
        done += n;
        if (progress && total > 0) progress(static_cast<double>(std::min(done, total)) / static_cast<double>(total));
    };
    for (const auto& file : *files) {
        std::vector<Echo> echoes;
        echoes.reserve(ExpectedPoints(file));
        auto read = ReadMapPoints(
            file, request.transform, [](const LasPoint&) { return true; },
            [&](const LasPoint& p, double x, double y, std::uint64_t order) {
                highest = std::max(highest, p.z);
                echoes.push_back(Echo{x, y, p.z, p.gps_time, static_cast<std::uint32_t>(order), p.point_source_id,
                                      p.scanner_channel, p.return_number, p.number_of_returns});
            },
            advanced);
        if (!read) return Failure{read.error()};
        summary.points_read += *read;
        for (const PulseEchoes& pulse : AssemblePulseEchoes(echoes, summary.drops)) {
            if (!store.Add(pulse)) {
                ++summary.drops.outside_grid;
                continue;
            }
            const auto cx = static_cast<std::int64_t>(std::floor(pulse.first_x / kCoverCell));
            const auto cy = static_cast<std::int64_t>(std::floor(pulse.first_y / kCoverCell));
            covered.insert(cx * 100000000 + cy);
        }
    }
    if (store.tiles.empty()) return Failure{"no complete pulse lies in the tile grid; no tile was written"};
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
    const auto tiles = StageTiles(store, request.root, summary.sensor_height, staged);
    if (!tiles) return Failure{tiles.error() + "; no tile was replaced"};
    const auto record = StageTransformRecord(request.root, request.transform, staged);
    if (!record) return Failure{record.error() + "; no tile was replaced"};
    const auto moved = staged.Commit();
    if (!moved) return Failure{moved.error()};
    summary.tiles = *tiles;
    summary.pulses_written = store.pulse_count();
    summary.covered_m2 = static_cast<double>(covered.size()) * kCoverCell * kCoverCell;
    return summary;
}

}  // namespace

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
