/*
 * Keeps a sliding block of tiles in memory. StartColumns sets the column range and empties the
 * block; MoveTo then drops rows, reads what is lacking in parallel and files the results for Find.
 * The maps change only on the calling thread. A pointer from Find must not outlive the next
 * StartColumns or MoveTo, which may reuse its tile's memory.
 */
#include "engine/tile_window.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/parallel_for.h"

namespace kuvo3 {

TileWindow::TileWindow(const TerrainModel& model, const std::filesystem::path& root, WorkerPool& pool)
    : model_(model), root_(root), pool_(pool), scratch_(std::max<std::size_t>(pool.threads(), 1)) {}

void TileWindow::StartColumns(std::int32_t first, std::int32_t last) {
    first_column_ = first;
    last_column_ = last;
    for (auto& [key, tile] : held_) Recycle(std::move(tile));
    held_.clear();
}

std::vector<TileRead> TileWindow::MoveTo(std::int32_t tile_row) {
    for (auto it = held_.begin(); it != held_.end();) {
        // Row numbers fall as the window moves: from row 10 to 9, row 11 is let go, 9 and 10 stay,
        // and 8 is read.
        if (it->first.row <= tile_row + 1) {
            ++it;
            continue;
        }
        Recycle(std::move(it->second));
        it = held_.erase(it);
    }
    std::vector<TileRead> reads =
        TileReadsFor(tile_row - 1, tile_row + 1, first_column_ - 1, last_column_ + 1,
                     [this](TileKey key) { return held_.contains(key); }, read_, root_);
    // Each tile is read into the memory of one let go, where there is one: fresh memory is
    // costly to get from the system.
    std::vector<std::unique_ptr<NormalizedTile>> tiles(reads.size());
    for (auto& tile : tiles) {
        if (!spare_.empty()) {
            tile = std::move(spare_.back());
            spare_.pop_back();
        } else {
            tile = std::make_unique<NormalizedTile>();
        }
    }
    ParallelFor(pool_, static_cast<std::int64_t>(reads.size()), [&](std::int64_t i, std::int32_t worker) {
        const auto k = static_cast<std::size_t>(i);
        // Workers share no output: each task writes only its own read and tile, and scratch
        // belongs to the worker.
        auto read = ReadNormalizedTileInto(reads[k].path, model_, *tiles[k], scratch_[static_cast<std::size_t>(worker)]);
        if (!read) reads[k].failure = read.error();
    });
    for (std::size_t i = 0; i < reads.size(); ++i) {
        read_.insert(reads[i].key);
        if (reads[i].failure) {
            Recycle(std::move(tiles[i]));
            // The null entry counts as held, so a failed tile is not tried again until its row is
            // let go or the columns restart.
            held_[reads[i].key] = nullptr;
            continue;
        }
        reads[i].messages = tiles[i]->messages.runs();
        held_[reads[i].key] = std::move(tiles[i]);
    }
    return reads;
}

const NormalizedTile* TileWindow::Find(TileKey key) const {
    const auto it = held_.find(key);
    return it == held_.end() ? nullptr : it->second.get();
}

// Keeps the memory of a tile let go for a later read, as many as one row of the window reads.
void TileWindow::Recycle(std::unique_ptr<NormalizedTile> tile) {
    // Columns 4 to 6 plus the border give 6 - 4 + 3 = 5 tiles.
    const auto row_of_tiles = static_cast<std::size_t>(std::max(last_column_ - first_column_ + 3, 1));
    if (tile && spare_.size() < row_of_tiles) spare_.push_back(std::move(tile));
}

}  // namespace kuvo3
