#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "pulses/normalized_tile.h"

namespace kuvo3 {

// Column and grid storage of tiles no longer in use, kept for the next tile read so that
// its memory is already touched instead of faulted in afresh page by page. Holds at most
// `capacity` tiles' storage; more is freed. Safe to use from several threads.
class TileStoragePool {
public:
    explicit TileStoragePool(std::size_t capacity) : capacity_(capacity) { free_.reserve(capacity); }
    TileStoragePool(const TileStoragePool&) = delete;
    TileStoragePool& operator=(const TileStoragePool&) = delete;

    // Storage for one tile: empty columns that keep the room of a tile given back, or a
    // fresh tile when none is kept.
    NormalizedTile Take();
    // Keeps `tile`'s storage (its contents are dropped) while there is room. Never throws.
    void Give(NormalizedTile tile) noexcept;

    std::size_t kept() const;

private:
    mutable std::mutex mutex_;
    std::size_t capacity_;
    std::vector<NormalizedTile> free_;
};

}  // namespace kuvo3
