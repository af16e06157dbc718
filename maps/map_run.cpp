#include "maps/map_run.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/message_text.h"
#include "common/number_format.h"
#include "common/parallel_for.h"
#include "common/worker_pool.h"
#include "common/survey_frame.h"
#include "common/system_paths.h"
#include "estimation/cumulative_percentiles.h"
#include "maps/gdal_raster.h"
#include "maps/map_blocks.h"
#include "maps/map_layers.h"
#include "maps/map_progress.h"
#include "maps/map_set.h"
#include "maps/map_summary.h"
#include "maps/pixel_quality.h"
#include "maps/pixel_store.h"
#include "maps/quick_look.h"
#include "common/output_lock.h"
#include "common/text_file.h"
#include "maps/virtual_plot.h"
#include "pulses/circle_tiles.h"
#include "pulses/normalized_tile.h"
#include "pulses/tile_file.h"

namespace kuvo3 {
namespace {

// A range of tile columns or rows, both ends included.
struct TileSpan {
    std::int32_t first = 0;
    std::int32_t last = -1;
    bool Holds(std::int32_t index) const { return index >= first && index <= last; }
    std::int32_t Count() const { return last - first + 1; }
};

TileSpan TileColumnsOf(const MapGrid& grid) {
    return {TileColumnOfPixelColumn(grid, 0), TileColumnOfPixelColumn(grid, grid.columns - 1)};
}

TileSpan TileRowsOf(const MapGrid& grid) {
    return {TileRowOfPixelRow(grid, grid.rows - 1), TileRowOfPixelRow(grid, 0)};
}

// The tiles read so far that later rows still need; nullptr for a tile that could not be read.
using TileCache = std::map<TileKey, std::unique_ptr<NormalizedTile>>;

// The GeoTIFFs of a run (one per layer, and the quality flags), written into the run's own
// staging folder.
struct LayerFiles {
    std::vector<GdalDataset> datasets;
    std::optional<GdalDataset> quality;
};

// The maps of a root made by kuvo3-import lie in the survey's own coordinates (the shift
// undone) and its system when the root records one; `--crs` names the system where it
// records none, and may not contradict it. A legacy root's maps keep the grid's
// coordinates and take `--crs` as it is.
struct MapFrame {
    double dx = 0;  // taken from the grid's coordinates
    double dy = 0;
    std::optional<std::string> crs;
};

Result<MapFrame> FrameOfMaps(const std::filesystem::path& root, const std::optional<std::string>& crs) {
    const auto recorded = ReadSurveyFrame(root);
    if (!recorded) return Failure{recorded.error()};
    MapFrame frame{0, 0, crs};
    if (!*recorded) return frame;
    frame.dx = (*recorded)->dx;
    frame.dy = (*recorded)->dy;
    if (const auto& system = (*recorded)->crs) {
        if (crs) {
            const auto same = SameCoordinateSystem(*crs, *system);
            if (!same) return Failure{same.error()};
            if (!*same) {
                return Failure{"--crs " + QuotedMessageItem(*crs) + " contradicts the coordinate system " +
                               QuotedMessageItem(*system) + " that " + DisplayPath(root / kImportRecordName) +
                               " records for the survey; leave --crs out."};
            }
        }
        frame.crs = system;
    }
    return frame;
}

Result<LayerFiles> CreateLayerFiles(const std::filesystem::path& folder, const MapGrid& grid, const MapFrame& frame,
                                    const std::vector<MapLayer>& layers) {
    LayerFiles files;
    const std::optional<std::string>& crs = frame.crs;
    const GeoTransform transform{grid.west - frame.dx, grid.cell, 0.0, grid.north - frame.dy, 0.0, -grid.cell};
    for (const MapLayer& layer : layers) {
        const std::filesystem::path path = folder / (std::string(layer.name) + ".tif");
        auto dataset = GdalDataset::CreateFloat32GeoTiff(path, grid.columns, grid.rows, transform, crs);
        if (!dataset) return Failure{dataset.error()};
        files.datasets.push_back(std::move(*dataset));
    }
    auto quality = GdalDataset::CreateFlagsGeoTiff(folder / (std::string(kQualityLayer.name) + ".tif"), grid.columns,
                                                   grid.rows, transform, crs);
    if (!quality) return Failure{quality.error()};
    files.quality.emplace(std::move(*quality));
    return files;
}

std::optional<Failure> FinishLayerFiles(LayerFiles& files) {
    for (GdalDataset& dataset : files.datasets) {
        if (auto failure = dataset.BuildOverviews()) return failure;
        if (auto failure = dataset.Close()) return failure;
    }
    if (files.quality) {
        if (auto failure = files.quality->BuildOverviews()) return failure;
        if (auto failure = files.quality->Close()) return failure;
    }
    return std::nullopt;
}

// The state of one map run. Its part (the whole area, or one rectangle of it) is computed
// in blocks of tile columns, each block from north to south one row of tiles at a time,
// holding three rows of the block's tiles
// and their neighbours: one block when the budget holds the whole width, so that every
// tile is read once; narrower blocks (tiles along their edges read once per block) when
// it does not. With several blocks the pixels wait in a scratch file until every block is
// done; the GeoTIFFs are always written row after row from north to south.
class MapMaker {
public:
    MapMaker(const TerrainModel& model, const std::filesystem::path& root, const MapOptions& options,
             UserInterface& ui, const MapGrid& area, const MapGrid& part)
        : model_(model),
          root_(root),
          options_(options),
          ui_(ui),
          part_(part),
          area_columns_(TileColumnsOf(area)),
          area_rows_(TileRowsOf(area)),
          part_columns_(TileColumnsOf(part)),
          part_rows_(TileRowsOf(part)),
          threads_(static_cast<std::int32_t>(WorkerPool::ThreadsFor(static_cast<std::size_t>(std::max(options.jobs, 0))))),
          pool_(threads_ > 1 ? static_cast<std::size_t>(threads_) : 0),
          levels_(FillPercentileLevels()),
          layers_(MapLayersFor(*options.models).size()) {}

    // Computes every pixel of the part into `files`, and the quality flags' counts into
    // `quality`; false after a failure was shown.
    bool Run(LayerFiles& files, MapSummary& summary, QualityCounts& quality, const std::filesystem::path& scratch_folder) {
        const std::size_t tile_bytes = LargestNormalizedTileBytes(MapSystemPath(kTileFolder, root_, root_));
        const auto blocks = ColumnBlocks(part_columns_.first, part_columns_.last,
                                         BlockWidthFor(options_.memory_bytes, tile_bytes));
        std::optional<PixelStore> store;
        if (blocks.size() > 1) {
            auto created = PixelStore::Create(scratch_folder / ".pixels", part_.columns, part_.rows,
                                              static_cast<std::int32_t>(layers_));
            if (!created) return Fail(created.error());
            store.emplace(std::move(*created));
        }
        // The flags wait beside the layers until the median of the pulses is known.
        auto flags = PixelStore::Create(scratch_folder / ".quality", part_.columns, part_.rows, 1);
        if (!flags) return Fail(flags.error());
        flags_.emplace(std::move(*flags));
        MapProgress progress(options_.progress, options_.progress_terminal,
                             static_cast<std::int64_t>(part_columns_.Count()) * part_rows_.Count(), part_.Pixels());
        for (const TileColumnBlock& block : blocks) {
            block_ = TileSpan{block.first, block.last};
            PixelColumnsOfBlock();
            for (auto& [key, tile] : cache_) Recycle(std::move(tile));
            cache_.clear();
            tried_.clear();
            std::int32_t next_row = 0;
            for (std::int32_t tile_row = part_rows_.last; tile_row >= part_rows_.first; --tile_row) {
                LoadTiles(tile_row);
                std::int32_t end_row = next_row;
                while (end_row < part_.rows && TileRowOfPixelRow(part_, end_row) == tile_row) ++end_row;
                if (!ComputeRows(next_row, end_row, store ? nullptr : &files, store ? &*store : nullptr, summary)) {
                    progress.Finish();
                    return false;
                }
                progress.Advance(block_.Count(), static_cast<std::int64_t>(end_row - next_row) * pixel_count_);
                next_row = end_row;
            }
        }
        cache_.clear();
        progress.Finish();
        if (store && !CopyStoreToFiles(*store, files, summary)) return false;
        return WriteQuality(files, quality);
    }

    const MessageTally& messages() const { return messages_; }

private:
    bool Fail(const std::string& message) {
        ui_.ShowMessage(message);
        return false;
    }

    // The part's pixel columns whose centres lie in the block's tile columns.
    void PixelColumnsOfBlock() {
        pixel_first_ = part_.columns;
        pixel_count_ = 0;
        for (std::int32_t c = 0; c < part_.columns; ++c) {
            const auto column = static_cast<std::int32_t>(std::floor((part_.CentreX(c) - kTileOriginX) / kTileSize));
            if (!block_.Holds(column)) continue;
            pixel_first_ = std::min(pixel_first_, c);
            ++pixel_count_;
        }
    }

    // Reads the tiles that the virtual plots of tile row `tile_row` in the block reach,
    // and forgets those of the rows north of them.
    void LoadTiles(std::int32_t tile_row) {
        for (auto it = cache_.begin(); it != cache_.end();) {
            if (it->first.row <= tile_row + 1) {
                ++it;
                continue;
            }
            Recycle(std::move(it->second));
            it = cache_.erase(it);
        }
        std::vector<TileKey> wanted;
        for (std::int32_t row = tile_row - 1; row <= tile_row + 1; ++row) {
            for (std::int32_t column = block_.first - 1; column <= block_.last + 1; ++column) {
                if (row < 0 || column < 0 || row >= kTileGridSize || column >= kTileGridSize) continue;
                const TileKey key{column, row};
                if (!cache_.contains(key) && !tried_.contains(key)) wanted.push_back(key);
            }
        }
        // Each tile is read into the memory of one the rows passed no longer need, where
        // there is one: fresh memory is costly to get from the system.
        std::vector<std::unique_ptr<NormalizedTile>> tiles(wanted.size());
        std::vector<std::optional<std::string>> failures(wanted.size());
        std::vector<std::filesystem::path> paths(wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            paths[i] = MapSystemPath(TileFileName(wanted[i]), root_, root_);
            if (!spare_tiles_.empty()) {
                tiles[i] = std::move(spare_tiles_.back());
                spare_tiles_.pop_back();
            } else {
                tiles[i] = std::make_unique<NormalizedTile>();
            }
        }
        read_scratch_.resize(static_cast<std::size_t>(threads_));
        ParallelFor(pool_, static_cast<std::int64_t>(wanted.size()), [&](std::int64_t i, std::int32_t worker) {
            const auto k = static_cast<std::size_t>(i);
            const auto w = static_cast<std::size_t>(worker);
            auto read = ReadNormalizedTileInto(paths[k], model_, *tiles[k], read_scratch_[w]);
            if (!read) failures[k] = read.error();
        });
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            tried_.insert(wanted[i]);
            // A tile read again by a later block has its messages counted (or its failure
            // named) once.
            const bool first_read = reported_.insert(wanted[i]).second;
            if (!failures[i]) {
                if (first_read) {
                    for (const NormalizationMessageRun& run : tiles[i]->messages.runs()) {
                        messages_.Count(NormalizationMessageText(run.kind), run.count);
                    }
                }
                cache_[wanted[i]] = std::move(tiles[i]);
                continue;
            }
            Recycle(std::move(tiles[i]));
            cache_[wanted[i]] = nullptr;
            if (first_read && NamesMissingTile(wanted[i], paths[i])) {
                ui_.ShowMessage(*failures[i] + " The map is made without it.");
            }
        }
        // Keys of rows already passed are not needed again.
        for (auto it = tried_.begin(); it != tried_.end();) {
            it = it->row > tile_row + 1 ? tried_.erase(it) : std::next(it);
        }
    }

    // Keeps the memory of a tile no longer needed for the next tile read, as many as a row
    // of the block reads.
    void Recycle(std::unique_ptr<NormalizedTile> tile) {
        const auto row_of_tiles = static_cast<std::size_t>(block_.Count() + 2);
        if (tile && spare_tiles_.size() < row_of_tiles) spare_tiles_.push_back(std::move(tile));
    }

    // A tile that cannot be read is named by the part that holds it (the parts at the
    // area's edges name those just beyond it); one outside the area is named only when it
    // exists (beyond the survey's edge there is nothing to read).
    bool NamesMissingTile(TileKey key, const std::filesystem::path& path) const {
        const bool in_area = area_columns_.Holds(key.column) && area_rows_.Holds(key.row);
        const auto own = [](const TileSpan& part, const TileSpan& area, std::int32_t index) {
            return part.Holds(index) || (index == part.last + 1 && part.last == area.last) ||
                   (index == part.first - 1 && part.first == area.first);
        };
        if (!own(part_rows_, area_rows_, key.row) || !own(part_columns_, area_columns_, key.column)) return false;
        std::error_code error;
        return in_area || std::filesystem::exists(path, error);
    }

    // Computes the block's pixels of rows [first_row, end_row) into `files` (whole rows,
    // when the block is the part's whole width) or into `store`.
    bool ComputeRows(std::int32_t first_row, std::int32_t end_row, LayerFiles* files, PixelStore* store,
                     MapSummary& summary) {
        const std::int32_t rows = end_row - first_row;
        if (rows <= 0 || pixel_count_ <= 0) return true;
        const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(pixel_count_);
        std::vector<PixelValues> pixels(count);
        std::vector<MessageTally> tallies(static_cast<std::size_t>(threads_));
        pixel_scratch_.resize(static_cast<std::size_t>(threads_));
        // The pixels are taken in strips a few columns wide, each from north to south, so
        // that the circles that follow each other share most of their pulses while these
        // are still in the cache; they are stored in row order.
        constexpr std::int32_t kStrip = 2;
        ParallelFor(pool_, static_cast<std::int64_t>(count), [&](std::int64_t i, std::int32_t worker) {
            const std::int64_t strip = i / (std::int64_t{kStrip} * rows);
            const auto strip_first = static_cast<std::int32_t>(strip * kStrip);
            const std::int32_t width = std::min(kStrip, pixel_count_ - strip_first);
            const auto within = static_cast<std::int32_t>(i - strip * kStrip * rows);
            const std::int32_t row_in = within / width;
            const std::int32_t column_in = strip_first + within % width;
            const auto at = static_cast<std::size_t>(row_in) * static_cast<std::size_t>(pixel_count_) +
                            static_cast<std::size_t>(column_in);
            const auto row = first_row + row_in;
            const auto column = pixel_first_ + column_in;
            const double x = part_.CentreX(column);
            const double y = part_.CentreY(row);
            std::vector<const NormalizedTile*> tiles;
            for (const TileKey& key : TilesReachedByCircle(x, y, kPlotRadius)) {
                const auto it = cache_.find(key);
                tiles.push_back(it == cache_.end() ? nullptr : it->second.get());
            }
            const auto w = static_cast<std::size_t>(worker);
            pixels[at] = EstimateVirtualPlot(x, y, tiles, levels_, tallies[w], pixel_scratch_[w], *options_.models);
        });
        for (const MessageTally& tally : tallies) messages_.Add(tally);
        std::vector<float> flags(count);
        for (std::size_t i = 0; i < count; ++i) {
            flags[i] = pixels[i].quality;
            pulse_median_.Add(pixels[i].pulses);
        }
        if (auto failure = flags_->Write(first_row, rows, pixel_first_, pixel_count_, flags)) return Fail(failure->message);

        if (store != nullptr) {
            std::vector<float> values(count * layers_);
            for (std::size_t i = 0; i < count; ++i) {
                for (std::size_t layer = 0; layer < layers_; ++layer) {
                    values[i * layers_ + layer] = static_cast<float>(LayerValue(pixels[i], layer));
                }
            }
            if (auto failure = store->Write(first_row, rows, pixel_first_, pixel_count_, values)) return Fail(failure->message);
            return true;
        }
        std::vector<float> values(count);
        for (std::size_t layer = 0; layer < layers_; ++layer) {
            for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(LayerValue(pixels[i], layer));
            if (!WriteLayerRows(*files, layer, first_row, rows, values, summary)) return false;
        }
        return true;
    }

    // Writes whole rows of one layer and adds them to the summary, in row order.
    bool WriteLayerRows(LayerFiles& files, std::size_t layer, std::int32_t first_row, std::int32_t rows,
                        const std::vector<float>& values, MapSummary& summary) {
        for (const float v : values) summary[layer].Add(v);
        if (auto failure = files.datasets[layer].WriteRows(first_row, rows, values.data())) return Fail(failure->message);
        return true;
    }

    // The stored pixels into the GeoTIFFs, a band of rows at a time.
    bool CopyStoreToFiles(const PixelStore& store, LayerFiles& files, MapSummary& summary) {
        constexpr std::int32_t kRowsAtATime = 64;
        const std::size_t layers = layers_;
        for (std::int32_t row = 0; row < part_.rows; row += kRowsAtATime) {
            const std::int32_t rows = std::min(kRowsAtATime, part_.rows - row);
            auto stored = store.ReadRows(row, rows);
            if (!stored) return Fail(stored.error());
            const std::size_t count = stored->size() / layers;
            std::vector<float> values(count);
            for (std::size_t layer = 0; layer < layers; ++layer) {
                for (std::size_t i = 0; i < count; ++i) values[i] = (*stored)[i * layers + layer];
                if (!WriteLayerRows(files, layer, row, rows, values, summary)) return false;
            }
        }
        return true;
    }

    // The quality flags into their GeoTIFF, with the few-pulses flag now that the median of
    // the pulses is known, a band of rows at a time.
    bool WriteQuality(LayerFiles& files, QualityCounts& counts) {
        constexpr std::int32_t kRowsAtATime = 64;
        const double median = pulse_median_.Median();
        const GdalDataset& pulses = files.datasets[5];
        for (std::int32_t row = 0; row < part_.rows; row += kRowsAtATime) {
            const std::int32_t rows = std::min(kRowsAtATime, part_.rows - row);
            auto flags = flags_->ReadRows(row, rows);
            if (!flags) return Fail(flags.error());
            auto counts_of_pulses = pulses.ReadRows(row, rows);
            if (!counts_of_pulses) return Fail(counts_of_pulses.error());
            JudgeFewPulses(*flags, *counts_of_pulses, median, counts);
            if (auto failure = files.quality->WriteRows(row, rows, flags->data())) return Fail(failure->message);
        }
        flags_.reset();
        return true;
    }

    const TerrainModel& model_;
    const std::filesystem::path& root_;
    const MapOptions& options_;
    UserInterface& ui_;
    MapGrid part_;
    TileSpan area_columns_;
    TileSpan area_rows_;
    TileSpan part_columns_;
    TileSpan part_rows_;
    TileSpan block_;
    std::int32_t pixel_first_ = 0;
    std::int32_t pixel_count_ = 0;
    std::int32_t threads_;
    WorkerPool pool_;
    PercentileLevels levels_;
    std::size_t layers_ = 0;  // the layers of the run: 6, or 7 with fit_range
    TileCache cache_;
    std::set<TileKey> tried_;
    std::set<TileKey> reported_;
    std::vector<TileReadScratch> read_scratch_;  // one per thread
    std::vector<VirtualPlotScratch> pixel_scratch_;  // one per thread
    std::vector<std::unique_ptr<NormalizedTile>> spare_tiles_;  // tiles no longer needed, to be read into
    MessageTally messages_;
    std::optional<PixelStore> flags_;  // the quality flags of the part, without the few-pulses flag
    PulseCountMedian pulse_median_;
};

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
        auto files = CreateLayerFiles(set->staging, *part, *frame, layers);
        if (!files) return abandon(files.error());
        MapSummary summary(layers.size());
        QualityCounts quality;
        MapMaker maker(model, root, options, ui, *area, *part);
        if (!maker.Run(*files, summary, quality, set->staging)) {
            files->datasets.clear();
            AbandonMapSet(*set);
            return StepOutcome::Failed;
        }
        if (auto failure = FinishLayerFiles(*files)) return abandon(failure->message);
        if (!WriteTextFile(set->staging / kMapSummaryFile, MapSummaryText(summary, part->cell, layers, quality))) {
            return abandon("Cannot write " + DisplayPath(folder / kMapSummaryFile) + ".");
        }
        if (options.quick_looks) {
            for (std::size_t layer = 0; layer < 5; ++layer) {
                if (auto failure = WriteQuickLook(set->staging, kMapLayers[layer])) return abandon(failure->message);
            }
        }
        if (auto failure = CommitMapSet(*set)) return fail(failure->message);
        messages.Add(maker.messages());
    }
    for (const auto& [text, count] : messages.counts()) {
        ui.ShowMessage("\"" + text + "\" came up " + std::to_string(count) + " times in the map run.");
    }
    ui.SetStatus("Maps written to " + DisplayPath(folder));
    return StepOutcome::Completed;
}

}  // namespace kuvo3
