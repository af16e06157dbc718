/*
 * Builds a terrain grid from a raster or from the ground points of point files, fills its holes
 * and puts it in place with the transform it was made with. ImportDtm calls Import and turns a
 * lack of memory into a Failure. Import takes the lock on the root, settles the transform while it
 * reads the source, then stages the terrain model and the transform record in one StagedFiles, so
 * that a single Commit moves both. The local transform may gain a shift or a coordinate system on
 * the way, so the record is staged last.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <limits>

#include "common/message_text.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "import/coordinate_system.h"
#include "import/import_record.h"
#include "import/import_steps.h"
#include "import/point_file.h"
#include "import/repeated_inputs.h"
#include "import/staged_files.h"
#include "import/terrain_sources.h"
#include "import/tile_grid_extent.h"
#include "pulses/tile_file.h"

namespace kuvo3::import {
namespace {

// Metres. Used when ground points are gridded without --cell; a raster is handed the request's
// cell as it is, set or not.
constexpr double kDefaultGroundCell = 1.0;

// The ground points of the files, and the extent of all their points, in map coordinates.
// With `choose_shift`, files that all lie outside the grid make `transform` the shift that
// brings them in.
Result<GroundPoints> ReadGround(const DtmRequest& request, MapTransform& transform, std::optional<MapTransform>& chosen,
                                Extent& all, const ProgressSink& progress) {
    GroundPoints ground;
    std::vector<PointFile> files;
    std::uint64_t total = 0;
    // Starts inside out, so that the first finite point sets all four sides.
    all = Extent{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                 -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const auto once = RefuseRepeatedInputs(request.ground_files);
    if (!once) return Failure{once.error()};
    // All files are opened before the first point is read, because PlaceInGrid settles one
    // transform for the whole set.
    for (const auto& path : request.ground_files) {
        auto file = OpenPointFile(path);
        if (!file) return Failure{file.error()};
        const auto count = CheckPointCount(*file);
        if (!count) return Failure{count.error()};
        total += ExpectedPoints(*file);
        files.push_back(std::move(*file));
    }
    // May change `transform`, so it has to come before MapCoordinates uses it below.
    auto placed = PlaceInGrid(files, transform, request.choose_shift);
    if (!placed) return Failure{placed.error()};
    chosen = *placed;
    std::uint64_t done = 0;
    std::vector<double> x;
    std::vector<double> y;
    for (const auto& file : files) {
        auto read = ReadPoints(file, [&](std::span<const LasPoint> points) {
            MapCoordinates(points, transform, x, y);
            for (std::size_t i = 0; i < points.size(); ++i) {
                // A point whose mapped x is not finite adds to neither the extent nor the ground,
                // but still counts as progress.
                if (!std::isfinite(x[i])) continue;
                all.min_x = std::min(all.min_x, x[i]);
                all.max_x = std::max(all.max_x, x[i]);
                all.min_y = std::min(all.min_y, y[i]);
                all.max_y = std::max(all.max_y, y[i]);
                // The extent has already taken the point in, so a tile that holds no ground point
                // is still covered by the grid.
                if (points[i].classification != kGroundClass) continue;
                ground.x.push_back(x[i]);
                ground.y.push_back(y[i]);
                ground.z.push_back(points[i].z);
            }
            done += points.size();
            // Capped at the total, as the files may yield more points than expected; a total of 0
            // would divide by zero.
            if (progress && total > 0) {
                progress(static_cast<double>(std::min(done, total)) / static_cast<double>(total));
            }
            return true;
        });
        if (!read) return Failure{read.error()};
    }
    return ground;
}

// The points' extent widened to the 100 m tiles that hold them, and a margin beyond.
Extent CoverTiles(const Extent& e, double cell) {
    const auto down = [](double v, double origin) { return origin + std::floor((v - origin) / kTileSize) * kTileSize; };
    // A value on a tile edge goes up to the next one: 300 m from the origin gives 400, while
    // `down` leaves it at 300, so the tile that starts there is covered. 250 gives 200 and 300.
    const auto up = [](double v, double origin) {
        return origin + (std::floor((v - origin) / kTileSize) + 1) * kTileSize;
    };
    // Counted in cells, so the margin in metres grows with the cell size.
    const double margin = kGroundMarginCells * cell;
    return Extent{down(e.min_x, kTileOriginX) - margin, down(e.min_y, kTileOriginY) - margin,
                  up(e.max_x, kTileOriginX) + margin, up(e.max_y, kTileOriginY) + margin};
}

Result<DtmSummary> Import(const DtmRequest& request, const ProgressSink& progress) {
    if (request.out.extension() != ".hdr") return Failure{"--out must name a .hdr file, not " + request.out.string()};
    if (request.cell && !(std::isfinite(*request.cell) && *request.cell > 0.0)) {
        return Failure{"--cell must be a positive number of metres, not " + MessageNumber(*request.cell)};
    }
    // The import is alone with the root: a journal left by an import cut off while it moved
    // its files into place is finished first.
    auto root_lock = OutputLock::TakeTiles(request.root, OutputLock::TileUse::Import);
    // The lock is held until the function returns, so the checks of the record, the staging and
    // the commit all happen under it.
    if (!root_lock) return Failure{root_lock.error()};
    // Checked again once a shift may have been chosen.
    const auto compatible = CheckRecordedTransform(request.root, request.transform);
    // A clash with the record ends the import before a raster or point file is read.
    if (!compatible) return Failure{compatible.error()};
    // A copy, since the request's own transform is needed unchanged for KeepSurveySystem further
    // down.
    MapTransform transform = request.transform;
    // A placeholder: each branch below either assigns the grid or returns.
    Result<TerrainGrid> grid = Failure{""};
    DtmSummary summary;
    if (request.raster) {
        if (transform.is_shift()) {
            // The raster's system, or --crs or import.txt where it records none.
            const auto system = ReadRasterCoordinateSystem(*request.raster);
            if (!system) return Failure{system.error()};
            if (*system) {
                if (const auto given = transform.survey_system()) {
                    const auto same = SameCoordinateSystem(*given, **system);
                    if (!same) return Failure{same.error()};
                    if (!*same) {
                        return Failure{DisplayPath(*request.raster) + " records another coordinate system than the "
                                       "survey's " + QuotedMessageItem(*given) +
                                       " (--crs or import.txt); the data of one root must share one system"};
                    }
                } else {
                    // The check of the record above ran without this system, so a clash with a
                    // recorded one comes out in StageTransformRecord, still before the commit.
                    transform.SetSurveySystem(**system);
                }
            }
        }
        grid = ReadTerrainRaster(*request.raster, transform, request.cell);
    } else {
        Extent all;
        auto ground = ReadGround(request, transform, summary.chosen_shift, all, progress);
        if (!ground) return Failure{ground.error()};
        // Compares the shift ReadGround may have chosen with the recorded one, before time is
        // spent on gridding.
        const auto still = CheckRecordedTransform(request.root, transform);
        if (!still) return Failure{still.error()};
        summary.ground_points = ground->x.size();
        const double cell = request.cell.value_or(kDefaultGroundCell);
        grid = GridGroundPoints(*ground, CoverTiles(all, cell), cell);
    }
    if (!grid) return Failure{grid.error()};
    if (request.raster) {
        const TerrainGrid& g = *grid;
        // x_origin lies half a cell in from the low x side, y_origin a whole cell in from the low
        // y side. With origin 10,20, cell 2 and 3 by 3 cells, the extent is x 9 to 15 and y 18 to
        // 24.
        const Extent e{g.x_origin - 0.5 * g.cell, g.y_origin - g.cell, g.x_origin + (g.ncols - 0.5) * g.cell,
                       g.y_origin + (g.nrows - 1) * g.cell};
        if (!TouchesTileGrid(e)) {
            return Failure{OutsideGridMessage(DisplayPath(*request.raster), e, transform)};
        }
    }
    // Counted before the filling, which would otherwise make filled cells look observed. NaN marks
    // a cell without a height.
    for (float v : grid->cells) {
        if (!std::isnan(v)) ++summary.cells_observed;
    }
    const auto filled = FillFromNeighbours(*grid);
    if (!filled) return Failure{filled.error()};
    summary.cells_filled = *filled;
    summary.header = MapSystemPath(request.out.string(), request.root, request.root);
    // A shift chosen here keeps the system --crs or import.txt gives.
    KeepSurveySystem(transform, request.transform);
    StagedFiles staged;
    staged.UseJournal(request.root);
    const auto written = StageTerrainModel(*grid, summary.header, staged);
    if (!written) return Failure{written.error() + "; the terrain model was not replaced"};
    const auto record = StageTransformRecord(request.root, transform, staged);
    if (!record) return Failure{record.error() + "; the terrain model was not replaced"};
    // From here an error is passed on as worded, without the claim that the terrain model was not
    // replaced.
    const auto moved = staged.Commit();
    if (!moved) return Failure{moved.error()};
    summary.ncols = grid->ncols;
    summary.nrows = grid->nrows;
    summary.cell = grid->cell;
    return summary;
}

}  // namespace

// A vector asked for more than its maximum size throws std::length_error, so a grid too large to
// hold is reported like a failed allocation. Import's locals, the lock and staged files among
// them, are already destroyed when the message is made.
Result<DtmSummary> ImportDtm(const DtmRequest& request, const ProgressSink& progress) {
    try {
        return Import(request, progress);
    } catch (const std::bad_alloc&) {
        return Failure{"not enough memory for this terrain model; nothing was written"};
    } catch (const std::length_error&) {
        return Failure{"not enough memory for this terrain model; nothing was written"};
    }
}

}  // namespace kuvo3::import
