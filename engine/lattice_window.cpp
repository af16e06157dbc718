/*
 * Gathers pulse samples for closely spaced lattice circles by reading each tile once per column
 * range and filing its pulses into the circles that reach it. StartColumns sets the range, then
 * MoveTo steps south, dropping northern tiles and reading new ones on the pool. Each tile keeps
 * its own share of a circle, so PartsOf collects those shares across the tiles the circle reaches.
 * Release empties the circles of finished rows and puts their storage in spare_, from which the
 * next MoveTo supplies new tiles.
 */
#include "engine/lattice_window.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/parallel_for.h"
#include "pulses/plot_record.h"
#include "pulses/lattice_circles.h"
#include "pulses/raw_pulse.h"
#include "pulses/tile_file.h"

namespace kuvo3 {
namespace {

// A margin beyond the plot radius for picking the circles that may reach a tile; which of
// them do is TilesReachedByCircle's to say.
constexpr double kPickReach = kPlotRadius + 1.0;

}  // namespace

// Turns lattice indices into offsets within the tile's rectangle, then looks up the slot. With
// row0 40, column0 100 and 5 columns, circle (42, 103) has offsets 2 and 3 and uses slot entry 13.
// An empty rectangle has no rows or columns, so every lookup gives nullptr.
CircleSamples* LatticeWindow::HeldTile::Find(std::int32_t row, std::int32_t column) {
    const std::int32_t r = row - row0;
    const std::int32_t c = column - column0;
    const auto rows = static_cast<std::int32_t>(lattice.ys.size());
    const auto columns = static_cast<std::int32_t>(lattice.xs.size());
    if (failed || r < 0 || c < 0 || r >= rows || c >= columns) return nullptr;
    const std::int32_t k =
        lattice.slot[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
    return k < 0 ? nullptr : &read.circles[static_cast<std::size_t>(k)];
}

// The model and pool are held by reference and must outlive the window. lattice_ is declared
// before frame_, so its step is ready when the frame is built. One buffer is made even for a pool
// without threads, because ParallelFor then still passes worker 0.
LatticeWindow::LatticeWindow(const TerrainModel& model, const std::filesystem::path& root, WorkerPool& pool,
                             CircleLattice lattice)
    : model_(model),
      root_(root),
      pool_(pool),
      lattice_(std::move(lattice)),
      frame_(lattice_.step),
      buffers_(std::max<std::size_t>(pool.threads(), 1)) {}

// Call this before the first MoveTo, since count_ is 0 until then and no circle would be picked.
// read_ and spare_ are not cleared, so tiles read for earlier columns remain known.
void LatticeWindow::StartColumns(std::int32_t first_tile, std::int32_t last_tile, std::int32_t first,
                                 std::int32_t count) {
    first_tile_ = first_tile;
    last_tile_ = last_tile;
    first_ = first;
    count_ = count;
    held_.clear();
}

void LatticeWindow::CirclesReaching(TileKey key, HeldTile& tile) const {
    const double west = kTileOriginX + kTileSize * key.column;
    const double south = kTileOriginY + kTileSize * key.row;
    // The rectangle of circles whose centres lie near the tile (xs grows, ys falls).
    std::int32_t c0 = first_ + count_;
    // Starting with c1 below c0 leaves the rectangle empty when no column is near: for first_ 10
    // and count_ 4 they start at 14 and 9, and the copying loop below does not run.
    std::int32_t c1 = first_ - 1;
    for (std::int32_t c = first_; c < first_ + count_; ++c) {
        const double x = lattice_.xs[static_cast<std::size_t>(c)];
        if (x > west - kPickReach && x < west + kTileSize + kPickReach) {
            c0 = std::min(c0, c);
            c1 = std::max(c1, c);
        }
    }
    const auto rows = static_cast<std::int32_t>(lattice_.ys.size());
    std::int32_t r0 = rows;
    std::int32_t r1 = -1;
    for (std::int32_t r = 0; r < rows; ++r) {
        const double y = lattice_.ys[static_cast<std::size_t>(r)];
        if (y > south - kPickReach && y < south + kTileSize + kPickReach) {
            r0 = std::min(r0, r);
            r1 = std::max(r1, r);
        }
    }
    tile.row0 = r0;
    tile.column0 = c0;
    LatticeCircles& lattice = tile.lattice;
    lattice.tile = key;
    lattice.step = lattice_.step;
    for (std::int32_t c = c0; c <= c1; ++c) lattice.xs.push_back(lattice_.xs[static_cast<std::size_t>(c)]);
    for (std::int32_t r = r0; r <= r1; ++r) lattice.ys.push_back(lattice_.ys[static_cast<std::size_t>(r)]);
    lattice.slot.assign(lattice.xs.size() * lattice.ys.size(), -1);
    lattice.gathered = 0;
    for (std::size_t r = 0; r < lattice.ys.size(); ++r) {
        for (std::size_t c = 0; c < lattice.xs.size(); ++c) {
            const std::vector<TileKey> reached = TilesReachedByCircle(lattice.xs[c], lattice.ys[r], kPlotRadius);
            if (std::find(reached.begin(), reached.end(), key) == reached.end()) continue;
            // Slots are numbered row by row over the reaching circles only; the others keep -1. If
            // just the first circle of a 2 x 2 rectangle misses the tile, the slots are -1, 0, 1,
            // 2 and gathered is 3.
            lattice.slot[r * lattice.xs.size() + c] = static_cast<std::int32_t>(lattice.gathered++);
        }
    }
}

std::vector<TileRead> LatticeWindow::MoveTo(std::int32_t tile_row, bool south_too) {
    // Tile rows grow northwards, so for tile_row 10 this drops rows 12 and above.
    for (auto it = held_.begin(); it != held_.end();) {
        it = it->first.row > tile_row + 1 ? held_.erase(it) : std::next(it);
    }
    std::vector<TileRead> reads =
        TileReadsFor(south_too ? tile_row - 1 : tile_row, tile_row + 1, first_tile_ - 1, last_tile_ + 1,
                     [this](TileKey key) { return held_.contains(key); }, read_, root_);
    std::vector<std::unique_ptr<HeldTile>> tiles(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        tiles[i] = std::make_unique<HeldTile>();
        CirclesReaching(reads[i].key, *tiles[i]);
        // The circles take the memory of circles let go, as far as it goes, and the room
        // they need is taken here, on this thread, so that the workers' reads take little
        // memory of their own (memory let go on one thread and taken on another is not
        // used again as readily).
        std::vector<CircleSamples>& circles = tiles[i]->read.circles;
        circles.resize(tiles[i]->lattice.gathered);
        for (CircleSamples& circle : circles) {
            if (spare_.empty()) break;
            circle = std::move(spare_.back());
            spare_.pop_back();
        }
        std::error_code error;
        const std::uintmax_t bytes = std::filesystem::file_size(reads[i].path, error);
        // The size check keeps the unsigned subtraction from wrapping on a file shorter than its
        // count field. Without a usable size only the reservation is skipped; the read is still
        // tried.
        if (!error && bytes >= kTileCountBytes) {
            ReserveLatticeRoom(tiles[i]->lattice, static_cast<std::size_t>((bytes - kTileCountBytes) / kRawPulseBytes),
                               tiles[i]->read);
        }
    }
    // Each index writes only its own tile and read entry, and each worker uses its own buffer, so
    // no locking is needed. held_ is changed only after all workers have finished.
    ParallelFor(pool_, static_cast<std::int64_t>(reads.size()), [&](std::int64_t i, std::int32_t worker) {
        const auto k = static_cast<std::size_t>(i);
        HeldTile& tile = *tiles[k];
        auto read = ReadTileLatticeCircles(reads[k].path, model_, buffers_[static_cast<std::size_t>(worker)],
                                           tile.lattice, tile.read, &frame_);
        if (!read) {
            reads[k].failure = read.error();
            // A failed tile is still put in held_, but Find answers nullptr for it; anything filed
            // before the failure is discarded.
            tile.failed = true;
            tile.read = TileLatticeCircles{};
            return;
        }
        reads[k].messages = tile.read.messages.runs();
    });
    for (std::size_t i = 0; i < reads.size(); ++i) {
        read_.insert(reads[i].key);
        held_[reads[i].key] = std::move(tiles[i]);
    }
    return reads;
}

CircleSamples* LatticeWindow::Part(TileKey key, std::int32_t row, std::int32_t column) const {
    const auto it = held_.find(key);
    return it == held_.end() ? nullptr : it->second->Find(row, column);
}

void LatticeWindow::PartsOf(std::int32_t row, std::int32_t column, std::vector<const CircleSamples*>& parts) const {
    parts.clear();
    const double x = lattice_.xs[static_cast<std::size_t>(column)];
    const double y = lattice_.ys[static_cast<std::size_t>(row)];
    for (const TileKey& key : TilesReachedByCircle(x, y, kPlotRadius)) parts.push_back(Part(key, row, column));
}

// Must not overlap with threads still using pointers from PartsOf, as the samples behind them are
// moved away. The tile stays held, so a later PartsOf gives an empty part here, not nullptr.
void LatticeWindow::Release(std::int32_t first_row, std::int32_t end_row) {
    for (std::int32_t row = first_row; row < end_row; ++row) {
        for (std::int32_t column = first_; column < first_ + count_; ++column) {
            const double x = lattice_.xs[static_cast<std::size_t>(column)];
            const double y = lattice_.ys[static_cast<std::size_t>(row)];
            for (const TileKey& key : TilesReachedByCircle(x, y, kPlotRadius)) {
                CircleSamples* part = Part(key, row, column);
                if (part == nullptr) continue;
                ClearSamples(*part);
                spare_.push_back(std::move(*part));
                *part = CircleSamples{};
            }
        }
    }
}

}  // namespace kuvo3
