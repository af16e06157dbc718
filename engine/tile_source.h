#pragma once

#include <cstddef>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "common/result.h"
#include "common/worker_pool.h"
#include "engine/circle_plan.h"
#include "pulses/tile_circles.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// What a read of a tile tells each of its uses: the tile's record count and the messages
// that normalising its pulses showed, in order.
struct TileSummary {
    std::int32_t loaded_count = 0;
    NormalizationLog messages;
};

// One use of a tile: its summary and the pulses its circle filed, in record order.
struct TileUse {
    std::shared_ptr<const TileSummary> tile;
    PlotHeights heights;
};

// A use as read: the tile use, or the failure that names the file.
using TileUseLoad = Result<TileUse>;

// Hands out the circles of a schedule's uses, in order. A tile is read in one pass that
// gathers the circle of the use asked for and, while the cache has room, the circles of
// the tile's later uses: those wait in a cache of at most `cache_bytes` (their filed
// heights), which gives up the use that lies furthest ahead first. A tile is thus read
// once while its later uses fit, whatever the tiles' sizes. Uses further ahead are read
// on the pool's workers (a few at a time, outside the cache's budget). What it hands out
// never depends on timing or thread count.
class TileSource {
public:
    TileSource(const TerrainModel& model, TileSchedule schedule, std::size_t cache_bytes, WorkerPool& pool);
    TileSource(const TileSource&) = delete;
    TileSource& operator=(const TileSource&) = delete;
    ~TileSource();

    // The circle of use `use`. Uses are asked for in increasing order, each at most once.
    TileUseLoad Get(std::size_t use);

    // Figures for benchmarks and tests.
    std::size_t reads() const { return reads_; }
    std::size_t cached_bytes() const { return cached_bytes_; }

private:
    static constexpr std::size_t kNever = static_cast<std::size_t>(-1);
    struct Buffers;
    // One read of a tile: the uses whose circles it gathers, the first being the use it
    // was asked for, and the bytes reserved for the others until it is collected.
    struct Read {
        std::vector<std::size_t> uses;
        std::size_t reserved = 0;
        std::shared_future<std::shared_ptr<Result<TileCircles>>> outcome;
    };
    struct Cached {
        TileUse use;
        std::size_t bytes = 0;
    };

    void ReadAhead(std::size_t from_use);
    void Request(std::size_t use);
    TileUseLoad Collect(std::size_t use);
    // Makes room for `bytes` more by giving up cached uses later than `use`; false if it can't.
    bool MakeRoom(std::size_t bytes, std::size_t use);
    void Trim();
    std::size_t EstimatedCircleBytes(const std::filesystem::path& path) const;

    const TerrainModel& model_;
    TileSchedule schedule_;
    std::vector<std::size_t> next_use_;  // per use: the next use of the same tile, or none
    std::size_t cache_bytes_;
    WorkerPool& pool_;
    std::size_t read_ahead_;
    std::unique_ptr<Buffers> buffers_;

    std::map<std::size_t, Cached> cache_;                  // by use
    std::map<std::size_t, std::shared_ptr<Read>> pending_;  // by use: every use of a read in flight
    std::size_t reads_in_flight_ = 0;
    std::size_t cached_bytes_ = 0;
    std::size_t reserved_bytes_ = 0;
    std::size_t reads_ = 0;
};

}  // namespace kuvo3
