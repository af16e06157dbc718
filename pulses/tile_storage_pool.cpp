/*
 * Lends out cleared tile storage and takes it back, last returned first, under one mutex.
 */
#include "pulses/tile_storage_pool.h"

#include <utility>

namespace kuvo3 {

NormalizedTile TileStoragePool::Take() {
    const std::lock_guard lock(mutex_);
    if (free_.empty()) return {};
    NormalizedTile tile = std::move(free_.back());
    free_.pop_back();
    return tile;
}

void TileStoragePool::Give(NormalizedTile tile) noexcept {
    ClearKeepingStorage(tile);
    const std::lock_guard lock(mutex_);
    // The constructor reserved capacity_ entries, so this push never reallocates, as noexcept
    // needs.
    if (free_.size() < capacity_) free_.push_back(std::move(tile));
}

std::size_t TileStoragePool::kept() const {
    const std::lock_guard lock(mutex_);
    return free_.size();
}

}  // namespace kuvo3
