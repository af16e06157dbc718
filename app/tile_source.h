#pragma once

#include <cstddef>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "common/result.h"
#include "common/worker_pool.h"
#include "pulses/normalized_tile.h"
#include "pulses/tile_storage_pool.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// A tile as read for one use: the normalised tile, or the failure that names the file.
using TileLoad = Result<NormalizedTile>;
using SharedTileLoad = std::shared_ptr<const TileLoad>;

// The order in which a run will ask for tiles: uses[k] is the index into `tiles` of the
// k-th tile asked for.
struct TileSchedule {
    std::vector<std::filesystem::path> tiles;
    std::vector<std::size_t> uses;
    // A tile used once answers one circle: by default it gets no grid. Set this when a
    // single use asks many circles of its tile.
    bool index_every_tile = false;
};

// Hands out normalised tiles in the order of a schedule. Each tile is read and normalised
// at most once while later uses need it and the cache has room: tiles kept for later uses
// live in a cache of at most `cache_bytes`, evicting the tile whose next use lies furthest
// ahead. Tiles of upcoming uses are read ahead on the pool's workers (a few at a time,
// outside the cache's budget). The storage of tiles no longer held anywhere goes back to a
// small pool for the next reads. What it hands out never depends on timing or thread count.
class TileSource {
public:
    TileSource(const TerrainModel& model, TileSchedule schedule, std::size_t cache_bytes, WorkerPool& pool);
    TileSource(const TileSource&) = delete;
    TileSource& operator=(const TileSource&) = delete;
    ~TileSource();

    // The tile of use `use`. Uses are asked for in increasing order, each at most once.
    SharedTileLoad Get(std::size_t use);

    // Figures for benchmarks and tests.
    std::size_t reads() const { return reads_; }
    std::size_t cached_bytes() const { return cached_bytes_; }

private:
    static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
    struct Buffers;
    struct Cached {
        SharedTileLoad load;
        std::size_t bytes = 0;
        std::size_t next_use = 0;
    };

    void ReadAhead(std::size_t from_use);
    std::shared_future<SharedTileLoad> Request(std::size_t use);
    void Keep(std::size_t tile, SharedTileLoad load, std::size_t next_use);

    const TerrainModel& model_;
    TileSchedule schedule_;
    std::vector<std::size_t> next_use_;  // per use: the next use of the same tile, or none
    std::size_t cache_bytes_;
    WorkerPool& pool_;
    std::size_t read_ahead_;
    std::unique_ptr<Buffers> buffers_;
    // Shared with the tiles handed out: a tile released after the source gives its storage back.
    std::shared_ptr<TileStoragePool> storage_;

    std::map<std::size_t, Cached> cache_;                                   // by tile
    std::map<std::size_t, std::shared_future<SharedTileLoad>> in_flight_;   // by tile
    std::size_t cached_bytes_ = 0;
    std::size_t reads_ = 0;
};

}  // namespace kuvo3
