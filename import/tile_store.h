#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <array>
#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "import/pulse_assembly.h"
#include "import/spill_file.h"
#include "import/staged_files.h"
#include "pulses/raw_pulse.h"

namespace kuvo3::import {

// The pulses gathered for the tiles of the grid, each tile's in the order they were added.
// What is held in memory stays within a budget: beyond it, the held pulses go to the
// import's scratch file and are read back, in order, when the tiles are written.
class TileStore {
public:
    // Without a scratch space everything is held.
    explicit TileStore(std::size_t budget_bytes = std::numeric_limits<std::size_t>::max(),
                       ScratchSpace* scratch = nullptr)
        : budget_(budget_bytes), scratch_(scratch) {}

    // Files `pulse` under the tile of its first echo; false (and nothing filed) when that
    // echo lies outside the grid.
    bool Add(const PulseEchoes& pulse);

    // Memory for pulses made ready ahead of their filing, for a store to take.
    class ReadyBlocks {
    public:
        ReadyBlocks() = default;
        ReadyBlocks(ReadyBlocks&& other) noexcept : blocks_(std::exchange(other.blocks_, {})) {}
        ReadyBlocks& operator=(ReadyBlocks&& other) noexcept;
        ReadyBlocks(const ReadyBlocks&) = delete;
        ReadyBlocks& operator=(const ReadyBlocks&) = delete;
        ~ReadyBlocks();

    private:
        friend class TileStore;
        std::vector<void*> blocks_;
    };
    // The memory of about `pulses` pulses, at most `bytes_most` bytes, with its pages made:
    // for a caller with a core to spare while the store waits for its pulses (fresh
    // memory is costly to get from the system). Less, or none, where the system has no room.
    static ReadyBlocks PrepareBlocks(std::uint64_t pulses, std::size_t bytes_most) noexcept;
    // Takes `blocks` for the pulses filed from now on.
    void Adopt(ReadyBlocks blocks);

    // Moves the held pulses to the scratch file when they take more than the budget.
    Result<bool> SpillIfOver();

    // What was filed up to a point, to take back what was filed after it.
    using Mark = std::map<std::int32_t, std::uint64_t>;
    Mark Marked() const;
    void Rollback(const Mark& mark);

    std::uint64_t pulse_count() const { return count_; }
    // Tiles by key (column x 1000 + row) and their pulse counts, in key order.
    std::vector<std::pair<std::int32_t, std::uint64_t>> Counts() const;
    // Hands the pulses of tile `key` to `f` in filing order, a block at a time.
    using Blocks = std::function<void(std::span<const PulseEchoes>)>;
    Result<bool> ForEachBlock(std::int32_t key, const Blocks& f) const;
    // The bytes of memory the held pulses may take.
    std::size_t budget() const { return budget_; }
    // Bytes of memory the held pulses take.
    std::size_t held_bytes() const { return held_bytes_; }

private:
    struct Segment {
        std::uint64_t offset = 0;
        std::uint64_t count = 0;
    };
    // Chunks of pulses carved from blocks of 2 MB that the system may back with huge pages
    // (one page fault for a block instead of 512); a chunk given back is handed out again.
    class ChunkPool {
    public:
        static constexpr std::size_t kPulses = 1024;
        using Chunk = std::array<PulseEchoes, kPulses>;
        ChunkPool() = default;
        ChunkPool(const ChunkPool&) = delete;
        ChunkPool& operator=(const ChunkPool&) = delete;
        ~ChunkPool();
        Chunk* Take();
        void Give(Chunk* chunk) { free_.push_back(chunk); }
        // A block of memory for chunks, from NewBlock, to hand out (and free in the end).
        void AddBlock(void* block);
        // A block for AddBlock; nullptr where the system has no room.
        static void* NewBlock() noexcept;

    private:
        std::vector<void*> blocks_;
        std::vector<Chunk*> free_;
    };

    // Pulses in chunks that stay where they are written: a tile that grows copies nothing.
    class Chunks {
    public:
        static constexpr std::size_t kPulses = ChunkPool::kPulses;
        Chunks() = default;
        Chunks(const Chunks&) = delete;
        Chunks& operator=(const Chunks&) = delete;
        // True when a chunk was taken from `pool` for it.
        bool push_back(const PulseEchoes& pulse, ChunkPool& pool);
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        std::size_t bytes() const { return chunks_.size() * sizeof(ChunkPool::Chunk); }
        void shrink(std::size_t size, ChunkPool& pool);
        template <class F>
        void ForEachSpan(F f) const {
            for (std::size_t i = 0; i * kPulses < size_; ++i) {
                f(std::span<const PulseEchoes>(chunks_[i]->data(), std::min(kPulses, size_ - i * kPulses)));
            }
        }

    private:
        std::vector<ChunkPool::Chunk*> chunks_;
        std::size_t size_ = 0;
    };
    struct Tile {
        std::vector<Segment> segments;  // in the scratch file, in filing order
        std::uint64_t spilled = 0;
        Chunks held;  // filed after the segments
    };
    void Release(Tile& tile);

    std::size_t budget_;
    ScratchSpace* scratch_;
    ChunkPool pool_;  // before the tiles: they give their chunks back to it
    std::map<std::int32_t, Tile> tiles_;
    std::int32_t last_key_ = -1;
    Tile* last_tile_ = nullptr;
    std::size_t held_bytes_ = 0;  // of the held chunks
    std::uint64_t count_ = 0;
};

// The most records a tile file may hold and still be loaded.
inline constexpr std::size_t kMaxTileRecords = 500000;

// The bytes of a tile file holding `pulses`: the count, then 100-byte little-endian records
// (first echo at byte 44, last echo at 72, every other byte zero).
std::string TileFileBytes(const std::vector<RawPulse>& pulses);

struct StagedTiles {
    std::size_t tiles = 0;
    double covered_m2 = 0;  // area of the 10 m cells holding a first echo
};

// Stages every tile of `store` under `root` at the path the estimation reads it from (the
// records made with PulseRecord for a nominal sensor at `sensor_height`), to replace a tile
// of the same name when `staged` is committed. Refuses, before staging anything, a tile of
// more than 500,000 pulses.
Result<StagedTiles> StageTiles(const TileStore& store, const std::filesystem::path& root, double sensor_height,
                               StagedFiles& staged);

}  // namespace kuvo3::import
