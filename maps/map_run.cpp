#include "maps/map_run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "common/output_lock.h"
#include "common/system_paths.h"
#include "common/text_file.h"
#include "common/worker_pool.h"
#include "engine/circle_run.h"
#include "engine/lattice_window.h"
#include "engine/tile_window.h"
#include "maps/map_blocks.h"
#include "maps/map_frame.h"
#include "maps/map_layers.h"
#include "maps/map_pixels.h"
#include "maps/map_plan.h"
#include "maps/map_progress.h"
#include "maps/map_set.h"
#include "maps/map_summary.h"
#include "maps/message_tally.h"
#include "maps/quick_look.h"
#include "maps/raster_emitter.h"
#include "pulses/tile_file.h"

namespace kuvo3 {
namespace {

// One job of the run as prepared: the tiles its row needed read, and its pixels.
struct PreparedRows {
    std::vector<TileRead> reads;
    std::vector<PixelValues> pixels;
    MessageTally messages;  // of the pixels' statistics
};

// The messages of tiles read for the first time are counted, and a tile that cannot be
// read is named by the part that owns it; once per tile, whatever the number of reads.
void ReportTileReads(const MapPlan& plan, const std::vector<TileRead>& reads, MessageTally& messages,
                     UserInterface& ui) {
    for (const TileRead& read : reads) {
        if (read.read_before) continue;
        if (!read.failure) {
            for (const NormalizationMessageRun& run : read.messages) {
                messages.Count(NormalizationMessageText(run.kind), run.count);
            }
        } else if (NamesMissingTile(plan, read.key, read.path)) {
            ui.ShowMessage(*read.failure + " The map is made without it.");
        }
    }
}

// Computes every pixel of the part, job after job, into `emitter`: each job's tiles are
// held and its pixels computed on the pool's workers, then written by this thread alone.
// The messages are counted in `messages`; false after a failure was shown.
bool ComputeMap(const TerrainModel& model, const std::filesystem::path& root, const MapOptions& options,
                const MapGrid& part, const MapPlan& plan, RasterEmitter& emitter, MessageTally& messages,
                UserInterface& ui) {
    const std::size_t threads = WorkerPool::ThreadsFor(static_cast<std::size_t>(std::max(options.jobs, 0)));
    WorkerPool pool(threads > 1 ? threads : 0);
    // Coarse cells gather in one pass per tile; fine ones, whose circles crowd each
    // other, from tiles held whole.
    std::optional<LatticeWindow> lattice;
    std::optional<TileWindow> tiles;
    if (GathersInOnePass(part.cell)) {
        lattice.emplace(model, root, pool, LatticeOf(part));
    } else {
        tiles.emplace(model, root, pool);
    }
    MapPixels pixels(part, pool, *options.models);
    MapProgress progress(options.progress, options.progress_terminal,
                         static_cast<std::int64_t>(plan.part_columns.Count()) * plan.part_rows.Count(), part.Pixels());
    // The pixels of a job are computed by every worker at once, so the run looks no
    // further ahead than the job whose turn it is.
    const Spoken spoken = RunInOrder(
        plan.jobs.size(), 0,
        [&](std::size_t k) {
            const MapRowJob& job = plan.jobs[k];
            PreparedRows prepared;
            if (lattice) {
                if (job.starts_block) lattice->StartColumns(job.block.first, job.block.last, job.first_column, job.columns);
                // The rows whose circles stay north of the next row of tiles first, and
                // their samples let go, so that the next row's take their memory.
                const auto [north, south] = SplitAtTileRow(job, part, job.tile_row - 1);
                std::vector<TileRead> north_reads = lattice->MoveTo(job.tile_row, false);
                prepared.pixels = pixels.Compute(north, *lattice, prepared.messages);
                lattice->Release(north.first_row, north.end_row);
                prepared.reads = lattice->MoveTo(job.tile_row);
                std::vector<PixelValues> rest = pixels.Compute(south, *lattice, prepared.messages);
                lattice->Release(south.first_row, south.end_row);
                prepared.pixels.insert(prepared.pixels.end(), rest.begin(), rest.end());
                prepared.reads.insert(prepared.reads.end(), north_reads.begin(), north_reads.end());
            } else {
                if (job.starts_block) tiles->StartColumns(job.block.first, job.block.last);
                prepared.reads = tiles->MoveTo(job.tile_row);
                prepared.pixels = pixels.Compute(job, *tiles, prepared.messages);
            }
            return prepared;
        },
        [&](std::size_t k, const PreparedRows& prepared) {
            const MapRowJob& job = plan.jobs[k];
            ReportTileReads(plan, prepared.reads, messages, ui);
            messages.Add(prepared.messages);
            if (auto failure = emitter.Emit(job, prepared.pixels)) {
                ui.ShowMessage(failure->message);
                return Spoken::Failed;
            }
            progress.Advance(job.block.Count(), static_cast<std::int64_t>(job.Pixels()));
            return Spoken::Done;
        });
    progress.Finish();
    return spoken == Spoken::Done;
}

// The grids of a map run: the whole area's, and the part's (the area, or one rectangle of it).
struct MapRunGrids {
    MapGrid area;
    MapGrid part;
};

Result<MapRunGrids> GridsOfMapRun(const std::filesystem::path& root, const MapOptions& options, const MapFrame& frame) {
    auto cell = CheckMapCell(options.cell);
    if (!cell) return Failure{cell.error()};
    // An extent is given in the maps' coordinates.
    std::optional<MapExtent> extent = options.extent;
    if (extent) *extent = MapExtent{extent->x0 + frame.dx, extent->y0 + frame.dy, extent->x1 + frame.dx,
                                    extent->y1 + frame.dy};
    auto area = extent ? GridOverExtent(*extent, *cell)
                       : GridOverTileFolder(MapSystemPath(kTileFolder, root, root), *cell);
    if (!area) return Failure{area.error()};
    Result<MapGrid> part = options.part ? GridOfPart(*area, *options.part) : Result<MapGrid>(*area);
    if (!part) return Failure{part.error()};
    return MapRunGrids{*area, *part};
}

}  // namespace

Result<TerrainWindow> MapTerrainWindow(const std::filesystem::path& root, const MapOptions& options) {
    const auto frame = FrameOfMaps(root, options.crs);
    if (!frame) return Failure{frame.error()};
    const auto grids = GridsOfMapRun(root, options, *frame);
    if (!grids) return Failure{grids.error()};
    // The tiles around the part's (its edge pixels' circles reach into them), and a tile
    // more for echoes that lie beyond the tile of their pulse.
    constexpr double kReach = 2 * kTileSize;
    const MapGrid& part = grids->part;
    return TerrainWindow{part.west - kReach, part.South() - kReach, part.East() + kReach, part.north + kReach};
}

std::filesystem::path PartFolder(const std::filesystem::path& maps_dir, MapPart part) {
    return maps_dir / ("part-" + std::to_string(part.index) + "-of-" + std::to_string(part.count));
}

StepOutcome MapRun(const TerrainModel& model, const std::filesystem::path& root, const MapOptions& options,
                   UserInterface& ui) {
    if (!model.loaded()) {
        ui.ShowMessage(kNoTerrainModelMessage);
        return StepOutcome::Failed;
    }
    const auto fail = [&](const std::string& message) {
        ui.ShowMessage(message);
        return StepOutcome::Failed;
    };
    if (auto cell = CheckMapCell(options.cell); !cell) return fail(cell.error());
    // The tiles are read while no import writes them.
    auto tiles_lock = OutputLock::TakeTiles(root, OutputLock::TileUse::Read);
    if (!tiles_lock) return fail(tiles_lock.error());
    const auto frame = FrameOfMaps(root, options.crs);
    if (!frame) return fail(frame.error());
    const auto grids = GridsOfMapRun(root, options, *frame);
    if (!grids) return fail(grids.error());
    const MapGrid* const area = &grids->area;
    const MapGrid* const part = &grids->part;
    MessageTally messages;

    const std::filesystem::path maps_dir = options.maps_dir.empty() ? root / "maps" : options.maps_dir;
    const std::filesystem::path folder = options.part ? PartFolder(maps_dir, *options.part) : maps_dir;
    // The run's files are made in a staging folder of its own and put in place together.
    auto set = BeginMapSet(folder);
    if (!set) return fail(set.error());
    const auto abandon = [&](const std::string& message) {
        AbandonMapSet(*set);
        return fail(message);
    };

    ui.SetStatus("Mapping " + std::to_string(part->columns) + " x " + std::to_string(part->rows) + " pixels of " +
                 ShortestDecimal(part->cell) + " m into " + DisplayPath(folder));
    {
        const std::vector<MapLayer> layers = MapLayersFor(*options.models);
        const std::size_t tile_bytes = LargestTileBytes(MapSystemPath(kTileFolder, root, root), part->cell);
        const MapPlan plan = MapPlanOf(*area, *part, BlockWidthFor(options.memory_bytes, tile_bytes));
        auto emitter = RasterEmitter::Create(set->staging, *part, *frame, layers, plan.blocks > 1);
        if (!emitter) return abandon(emitter.error());
        MessageTally run_messages;
        if (!ComputeMap(model, root, options, *part, plan, *emitter, run_messages, ui)) {
            emitter->Discard();
            AbandonMapSet(*set);
            return StepOutcome::Failed;
        }
        if (auto failure = emitter->Finish()) return abandon(failure->message);
        if (!WriteTextFile(set->staging / kMapSummaryFile,
                           MapSummaryText(emitter->summary(), part->cell, layers, emitter->quality()))) {
            return abandon("Cannot write " + DisplayPath(folder / kMapSummaryFile) + ".");
        }
        if (options.quick_looks) {
            for (std::size_t layer = 0; layer < 5; ++layer) {
                if (auto failure = WriteQuickLook(set->staging, kMapLayers[layer])) return abandon(failure->message);
            }
        }
        if (auto failure = CommitMapSet(*set)) return fail(failure->message);
        messages.Add(run_messages);
    }
    for (const auto& [text, count] : messages.counts()) {
        ui.ShowMessage("\"" + text + "\" came up " + std::to_string(count) + " times in the map run.");
    }
    ui.SetStatus("Maps written to " + DisplayPath(folder));
    return StepOutcome::Completed;
}

}  // namespace kuvo3
