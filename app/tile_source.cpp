#include "app/tile_source.h"

#include <mutex>
#include <new>
#include <utility>

#include "pulses/tile_reader.h"

namespace kuvo3 {
namespace {

// How many uses ahead the source looks for tiles to read early.
constexpr std::size_t kLookAheadUses = 256;

// Gives a released tile's storage back to the pool, then frees the rest.
struct ReturnStorage {
    std::shared_ptr<TileStoragePool> pool;
    void operator()(TileLoad* load) const noexcept {
        if (load->ok()) pool->Give(std::move(load->value()));
        delete load;
    }
};

}  // namespace

// Read buffers shared by the load jobs: one per job running at a time, reused.
struct TileSource::Buffers {
    std::mutex mutex;
    std::vector<std::vector<unsigned char>> free;

    std::vector<unsigned char> Take() {
        const std::lock_guard lock(mutex);
        if (free.empty()) return {};
        std::vector<unsigned char> buffer = std::move(free.back());
        free.pop_back();
        return buffer;
    }
    void Give(std::vector<unsigned char> buffer) {
        const std::lock_guard lock(mutex);
        free.push_back(std::move(buffer));
    }
};

TileSource::TileSource(const TerrainModel& model, TileSchedule schedule, std::size_t cache_bytes, WorkerPool& pool)
    : model_(model),
      schedule_(std::move(schedule)),
      next_use_(schedule_.uses.size(), kNever),
      cache_bytes_(cache_bytes),
      pool_(pool),
      read_ahead_(pool.threads() == 0 ? 0 : pool.threads() + 1),
      buffers_(std::make_unique<Buffers>()),
      // Enough for the tiles being read ahead, the one in use and the one just released.
      storage_(std::make_shared<TileStoragePool>(read_ahead_ + 2)) {
    std::vector<std::size_t> later(schedule_.tiles.size(), kNever);
    for (std::size_t use = schedule_.uses.size(); use-- > 0;) {
        next_use_[use] = later[schedule_.uses[use]];
        later[schedule_.uses[use]] = use;
    }
}

TileSource::~TileSource() {
    // The load jobs refer to this source: let every one that was handed out finish.
    for (auto& [tile, load] : in_flight_) load.wait();
}

std::shared_future<SharedTileLoad> TileSource::Request(std::size_t use) {
    ++reads_;
    const std::size_t tile = schedule_.uses[use];
    const std::filesystem::path path = schedule_.tiles[tile];
    // A tile read for one use only (it is never kept) answers one circle: no grid.
    const TileIndexing indexing =
        schedule_.index_every_tile || next_use_[use] != kNever ? TileIndexing::Grid : TileIndexing::None;
    auto load = pool_.Submit([this, path, indexing]() -> SharedTileLoad {
        std::vector<unsigned char> buffer = buffers_->Take();
        SharedTileLoad result;
        try {
            result = std::shared_ptr<TileLoad>(
                new TileLoad(ReadNormalizedTile(path, model_, buffer, indexing, storage_->Take())),
                ReturnStorage{storage_});
        } catch (const std::bad_alloc&) {
            result = std::make_shared<const TileLoad>(Failure{OutOfMemoryForTile(path)});
        }
        buffers_->Give(std::move(buffer));
        return result;
    });
    in_flight_.emplace(tile, load);
    return load;
}

void TileSource::ReadAhead(std::size_t from_use) {
    const std::size_t end = std::min(schedule_.uses.size(), from_use + kLookAheadUses);
    for (std::size_t use = from_use; use < end && in_flight_.size() < read_ahead_; ++use) {
        const std::size_t tile = schedule_.uses[use];
        if (!cache_.contains(tile) && !in_flight_.contains(tile)) Request(use);
    }
}

void TileSource::Keep(std::size_t tile, SharedTileLoad load, std::size_t next_use) {
    if (!load->ok()) return;  // a failure is cheap to meet again
    const std::size_t bytes = load->value().memory_bytes();
    if (bytes > cache_bytes_) return;
    cache_.emplace(tile, Cached{std::move(load), bytes, next_use});
    cached_bytes_ += bytes;
    while (cached_bytes_ > cache_bytes_) {
        auto furthest = cache_.begin();
        for (auto at = cache_.begin(); at != cache_.end(); ++at) {
            if (at->second.next_use > furthest->second.next_use) furthest = at;
        }
        cached_bytes_ -= furthest->second.bytes;
        cache_.erase(furthest);
    }
}

SharedTileLoad TileSource::Get(std::size_t use) {
    const std::size_t tile = schedule_.uses[use];
    SharedTileLoad load;
    if (auto cached = cache_.find(tile); cached != cache_.end()) {
        load = std::move(cached->second.load);
        cached_bytes_ -= cached->second.bytes;
        cache_.erase(cached);
    } else {
        if (!in_flight_.contains(tile)) Request(use);
        ReadAhead(use + 1);
        auto pending = in_flight_.find(tile);
        load = pending->second.get();
        in_flight_.erase(pending);
    }
    if (next_use_[use] != kNever) Keep(tile, load, next_use_[use]);
    ReadAhead(use + 1);
    return load;
}

}  // namespace kuvo3
