/*
 * Gathers pulses by grid tile and writes each tile out as a file of fixed-size records. Add files
 * a pulse in chunks drawn from a shared pool; SpillIfOver, which the caller has to invoke, moves
 * the held pulses to a scratch file and gives their chunks back. A tile is therefore a list of
 * scratch segments followed by what is held, and ForEachBlock reads it in that order. Marked and
 * Rollback undo filings by per-tile counts, and StageTiles turns the finished store into staged
 * files. The held byte count, the pulse count and the cached last tile must stay in step with the
 * tile map.
 */
#include "import/tile_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>

#include "common/memory_release.h"
#include "common/system_paths.h"
#include "import/byte_fields.h"
#include "import/tile_grid_extent.h"
#include "pulses/tile_file.h"

namespace kuvo3::import {
namespace {

// Pulses read back from the scratch file at a time, and records made at a time.
constexpr std::size_t kBlockPulses = 16384;
constexpr double kCoverCell = 10.0;
constexpr int kCellsPerTile = static_cast<int>(kTileSize / kCoverCell);

// Bytes 20 to 23, between z and range, are not written, so the caller must supply zeroed memory.
void PutEcho(unsigned char* block, double x, double y, float z, float range) {
    WriteF64(block + 0, x);
    WriteF64(block + 8, y);
    WriteF32(block + 16, z);
    WriteF32(block + 24, range);
}

// Writes the echoes of `p` into a record whose other bytes are zero already.
void PutRecord(unsigned char* record, const RawPulse& p) {
    PutEcho(record + kFirstEchoOffset, p.first_x, p.first_y, p.first_z, p.first_range);
    PutEcho(record + kLastEchoOffset, p.last_x, p.last_y, p.last_z, p.last_range);
}

// The 10 m cells of one tile (and a ring around it, for a coordinate on its edge).
class TileCover {
public:
    // Splits the key back into column and row and keeps the tile's corner as whole 10 m cell
    // numbers: with 100 m tiles, key 2001 gives west 251420 and south 685510.
    TileCover(std::int32_t key)
        : west_(static_cast<std::int64_t>(std::floor(kTileOriginX / kCoverCell)) + (key / kTileGridSize) * kCellsPerTile),
          south_(static_cast<std::int64_t>(std::floor(kTileOriginY / kCoverCell)) + (key % kTileGridSize) * kCellsPerTile) {}

    void Add(double x, double y) {
        // Clamping to one cell beyond either side keeps the bit index within the set even if
        // rounding puts a coordinate just over the edge. For key 2001, (2514250, 6855120) is cell
        // 5, 2 and sets bit 6 * 12 + 3 = 75.
        const auto cx = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(x / kCoverCell)) - west_, -1, kCellsPerTile);
        const auto cy = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(y / kCoverCell)) - south_, -1, kCellsPerTile);
        cells_.set(static_cast<std::size_t>((cx + 1) * (kCellsPerTile + 2) + cy + 1));
    }
    // Each cell is one bit, so many echoes in the same cell count its 100 square metres once.
    double m2() const { return static_cast<double>(cells_.count()) * kCoverCell * kCoverCell; }

private:
    std::int64_t west_;
    std::int64_t south_;
    std::bitset<(kCellsPerTile + 2) * (kCellsPerTile + 2)> cells_;
};

}  // namespace

namespace {

constexpr std::size_t kPoolBlockBytes = std::size_t{2} << 20;

}  // namespace

// Chunks are slices of these blocks and are not freed one by one; every chunk pointer handed out
// dies with the pool.
TileStore::ChunkPool::~ChunkPool() {
    for (void* block : blocks_) std::free(block);
}

void* TileStore::ChunkPool::NewBlock() noexcept {
    // Aligning the block to its own size lets a single 2 MB huge page back it.
    void* block = std::aligned_alloc(kPoolBlockBytes, kPoolBlockBytes);
    if (block != nullptr) ::madvise(block, kPoolBlockBytes, MADV_HUGEPAGE);  // a hint; fine when refused
    return block;
}

void TileStore::ChunkPool::AddBlock(void* block) {
    constexpr std::size_t kChunks = kPoolBlockBytes / sizeof(Chunk);
    // Both reservations come before any change, so if one throws the pool is as it was and the
    // caller still owns the block.
    blocks_.reserve(blocks_.size() + 1);
    free_.reserve(free_.size() + kChunks);
    blocks_.push_back(block);
    // The chunks' memory is left as it comes: every pulse is written before it is read.
    // Handed out from the block's start.
    auto* bytes = static_cast<unsigned char*>(block);
    // Pushed from the last chunk to the first, because Take removes from the back of the list.
    for (std::size_t i = kChunks; i > 0; --i) free_.push_back(reinterpret_cast<Chunk*>(bytes + (i - 1) * sizeof(Chunk)));
}

TileStore::ChunkPool::Chunk* TileStore::ChunkPool::Take() {
    if (free_.empty()) {
        void* block = NewBlock();
        if (block == nullptr) throw std::bad_alloc();
        // AddBlock has not taken the block when it throws, so it must be freed here or it would
        // leak.
        try {
            AddBlock(block);
        } catch (...) {
            std::free(block);
            throw;
        }
    }
    Chunk* chunk = free_.back();
    free_.pop_back();
    return chunk;
}

TileStore::ReadyBlocks& TileStore::ReadyBlocks::operator=(ReadyBlocks&& other) noexcept {
    // Without this test, assigning an object to itself would free its blocks and then keep the
    // dangling pointers.
    if (this != &other) {
        for (void* block : blocks_) std::free(block);
        blocks_ = std::exchange(other.blocks_, {});
    }
    return *this;
}

TileStore::ReadyBlocks::~ReadyBlocks() {
    for (void* block : blocks_) std::free(block);
}

TileStore::ReadyBlocks TileStore::PrepareBlocks(std::uint64_t pulses, std::size_t bytes_most) noexcept {
    ReadyBlocks ready;
    constexpr std::uint64_t kChunksPerBlock = kPoolBlockBytes / sizeof(ChunkPool::Chunk);
    // The added chunk covers the remainder of the division: 10000 pulses give 9 + 1 = 10 chunks.
    // These are rounded up to whole blocks, while the byte limit is rounded down, so 5 MB allows
    // two blocks.
    const std::uint64_t chunks = pulses / ChunkPool::kPulses + 1;
    const std::uint64_t blocks = std::min<std::uint64_t>((chunks + kChunksPerBlock - 1) / kChunksPerBlock,
                                                         bytes_most / kPoolBlockBytes);
    try {
        // Reserving now means the push_back in the loop cannot reallocate and throw out of this
        // noexcept function.
        ready.blocks_.reserve(static_cast<std::size_t>(blocks));
    } catch (const std::bad_alloc&) {
        return ready;
    }
    for (std::uint64_t i = 0; i < blocks; ++i) {
        void* block = ChunkPool::NewBlock();
        if (block == nullptr) break;
        PrefaultForWriting(block, kPoolBlockBytes);
        ready.blocks_.push_back(block);
    }
    return ready;
}

void TileStore::Adopt(ReadyBlocks blocks) {
    while (!blocks.blocks_.empty()) {
        // A block leaves the list only once the pool has it. If AddBlock throws, the destructor of
        // `blocks` still frees that block and the ones left; after a success, removing it prevents
        // a double free.
        pool_.AddBlock(blocks.blocks_.back());
        blocks.blocks_.pop_back();
    }
}

bool TileStore::Chunks::push_back(const PulseEchoes& pulse, ChunkPool& pool) {
    // The chunks are full exactly when the size equals their capacity: with 1024 pulses in one
    // chunk, the next pulse takes a second chunk and goes into its slot 0.
    const bool grows = size_ == chunks_.size() * kPulses;
    if (grows) chunks_.push_back(pool.Take());
    (*chunks_[size_ / kPulses])[size_ % kPulses] = pulse;
    ++size_;
    return grows;
}

void TileStore::Chunks::shrink(std::size_t size, ChunkPool& pool) {
    size_ = std::min(size_, size);
    // Rounds up so that a partly used last chunk stays: 1500 pulses keep two chunks, 1024 keep
    // one. Slots past the new size are simply overwritten by later pulses.
    const std::size_t keep = (size_ + kPulses - 1) / kPulses;
    while (chunks_.size() > keep) {
        pool.Give(chunks_.back());
        chunks_.pop_back();
    }
}

bool TileStore::Add(const PulseEchoes& pulse) {
    const auto found = GridTileKey(pulse.first_x, pulse.first_y);
    if (!found) return false;
    const std::int32_t key = *found;
    // Pulses come in runs along a flight line: mostly the tile of the pulse before.
    if (key != last_key_) {
        // The pointer can be cached because inserting into a std::map does not move its other
        // elements; only erasing this tile would invalidate it, which is why Rollback clears the
        // cache.
        last_tile_ = &tiles_[key];
        last_key_ = key;
    }
    // Memory is counted by whole chunks, not by pulses, so the total changes only when a chunk is
    // taken.
    if (last_tile_->held.push_back(pulse, pool_)) held_bytes_ += sizeof(ChunkPool::Chunk);
    ++count_;
    return true;
}

void TileStore::Release(Tile& tile) {
    // Must come before the shrink, after which the tile reports no bytes. The chunks return to the
    // pool for reuse, not to the system.
    held_bytes_ -= tile.held.bytes();
    tile.held.shrink(0, pool_);
}

Result<bool> TileStore::SpillIfOver() {
    if (scratch_ == nullptr || held_bytes_ <= budget_) return true;
    auto file = scratch_->File();
    if (!file) return Failure{file.error()};
    // Once over the budget, every tile's held pulses are written, not just enough to get below it.
    for (auto& [key, tile] : tiles_) {
        if (tile.held.empty()) continue;
        std::optional<std::string> failed;
        const std::uint64_t start = (*file)->size();
        tile.held.ForEachSpan([&](std::span<const PulseEchoes> pulses) {
            // ForEachSpan cannot be stopped early, so after a failure the remaining spans are
            // passed over.
            if (failed) return;
            const auto at = AppendRecords<PulseEchoes>(**file, pulses);
            if (!at) failed = at.error();
        });
        if (failed) return Failure{*failed};
        // The segment is recorded and the memory released only after all spans are written; on a
        // failure the tile still holds its pulses.
        tile.segments.push_back(Segment{start, tile.held.size()});
        tile.spilled += tile.held.size();
        Release(tile);
    }
    return true;
}

TileStore::Mark TileStore::Marked() const {
    Mark mark;
    // Counting spilled and held pulses together keeps a mark valid when pulses are spilled between
    // taking it and rolling back.
    for (const auto& [key, tile] : tiles_) mark.emplace(key, tile.spilled + tile.held.size());
    return mark;
}

void TileStore::Rollback(const Mark& mark) {
    count_ = 0;
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        Tile& tile = it->second;
        const auto found = mark.find(it->first);
        const std::uint64_t keep = found == mark.end() ? 0 : found->second;
        // The cut falls among the held pulses, the last ones filed: with 3000 spilled, 500 held
        // and a mark of 3200, 200 stay held.
        if (keep >= tile.spilled) {
            const std::size_t bytes = tile.held.bytes();
            tile.held.shrink(static_cast<std::size_t>(keep - tile.spilled), pool_);
            held_bytes_ -= bytes - tile.held.bytes();
        } else {
            // The cut falls within the spilled pulses, so everything held is newer and goes. With
            // segments of 2000 and 1000 and a mark of 2500, the first stays whole and the second
            // is cut to 500; the scratch file itself is not shortened.
            Release(tile);
            std::uint64_t left = keep;
            std::size_t n = 0;
            while (n < tile.segments.size() && left > 0) {
                tile.segments[n].count = std::min(tile.segments[n].count, left);
                left -= tile.segments[n].count;
                ++n;
            }
            tile.segments.resize(n);
            tile.spilled = keep;
        }
        const std::uint64_t total = tile.spilled + tile.held.size();
        count_ += total;
        if (total == 0) {
            Release(tile);
            it = tiles_.erase(it);
        } else {
            ++it;
        }
    }
    // The cached tile may have been erased above. Keys start at 0, so -1 matches none and the next
    // Add looks its tile up afresh.
    last_key_ = -1;
    last_tile_ = nullptr;
}

std::vector<std::pair<std::int32_t, std::uint64_t>> TileStore::Counts() const {
    std::vector<std::pair<std::int32_t, std::uint64_t>> counts;
    counts.reserve(tiles_.size());
    for (const auto& [key, tile] : tiles_) counts.emplace_back(key, tile.spilled + tile.held.size());
    return counts;
}

Result<bool> TileStore::ForEachBlock(std::int32_t key, const Blocks& f) const {
    const auto found = tiles_.find(key);
    // A key without pulses is not an error: `f` is just not called.
    if (found == tiles_.end()) return true;
    const Tile& tile = found->second;
    if (!tile.segments.empty()) {
        if (scratch_ == nullptr) return Failure{"pulses were set aside without a scratch file"};
        auto file = scratch_->File();
        if (!file) return Failure{file.error()};
        std::vector<PulseEchoes> block;
        for (const Segment& s : tile.segments) {
            // A segment of 40000 pulses arrives as blocks of 16384, 16384 and 7232. They share one
            // buffer, so `f` must not keep the span after it returns.
            for (std::uint64_t done = 0; done < s.count;) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockPulses, s.count - done));
                block.resize(n);
                const auto read = ReadRecords<PulseEchoes>(**file, s.offset + done * sizeof(PulseEchoes), block);
                if (!read) return read;
                f(block);
                done += n;
            }
        }
    }
    tile.held.ForEachSpan(f);
    return true;
}

std::string TileFileBytes(const std::vector<RawPulse>& pulses) {
    // Zero filling the whole string is what PutRecord relies on for the bytes it does not write.
    std::string bytes(kTileCountBytes + kRawPulseBytes * pulses.size(), '\0');
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    WriteI32(b, static_cast<std::int32_t>(pulses.size()));
    for (std::size_t i = 0; i < pulses.size(); ++i) PutRecord(b + kTileCountBytes + kRawPulseBytes * i, pulses[i]);
    return bytes;
}

Result<StagedTiles> StageTiles(const TileStore& store, const std::filesystem::path& root, double sensor_height,
                               StagedFiles& staged) {
    const auto counts = store.Counts();
    const auto name_of = [&](std::int32_t key) {
        // Uses the tile's centre, so rounding cannot tip the name into a neighbouring tile: key
        // 2001 gives (2514250, 6855150) with 100 m tiles.
        const double x = kTileOriginX + (static_cast<double>(key / kTileGridSize) + 0.5) * kTileSize;
        const double y = kTileOriginY + (static_cast<double>(key % kTileGridSize) + 0.5) * kTileSize;
        return TileName(x, y);
    };
    // All counts are checked in a pass of their own, so one oversized tile stops the work before
    // any other is staged. The limit also keeps the later cast of the count to 32 bits in range.
    for (const auto& [key, count] : counts) {
        if (count > kMaxTileRecords) {
            return Failure{"tile " + MapSystemPath(name_of(key).value_or("?"), root, root).filename().string() +
                           " would hold " + std::to_string(count) +
                           " pulses, more than the 500000 a tile can hold; nothing was written"};
        }
    }
    StagedTiles out;
    std::string bytes;
    for (const auto& tile : counts) {
        const std::int32_t key = tile.first;
        const std::uint64_t count = tile.second;
        const auto name = name_of(key);
        if (!name) return Failure{"a pulse outside the tile grid was filed"};
        TileCover cover(key);
        // Carries a read error out of the callback, to be looked at once Stage has returned.
        std::optional<std::string> failed;
        const auto done = staged.Stage(MapSystemPath(*name, root, root), [&](const StagedFiles::ByteSink& write) {
            bytes.assign(kTileCountBytes, '\0');
            WriteI32(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::int32_t>(count));
            if (!write(bytes)) return;
            // Records are written over the same bytes block after block: the bytes between
            // the echoes stay zero.
            bytes.clear();
            bool writing = true;
            const auto read = store.ForEachBlock(key, [&](std::span<const PulseEchoes> pulses) {
                if (!writing) return;
                // The buffer was emptied after the count was written, so the first resize zero
                // fills it from the start. Later blocks put their records at the same offsets,
                // leaving the gaps untouched.
                bytes.resize(kRawPulseBytes * pulses.size());
                auto* b = reinterpret_cast<unsigned char*>(bytes.data());
                for (std::size_t i = 0; i < pulses.size(); ++i) {
                    cover.Add(pulses[i].first_x, pulses[i].first_y);
                    PutRecord(b + kRawPulseBytes * i, PulseRecord(pulses[i], sensor_height));
                }
                writing = write(bytes);
            });
            if (!read) failed = read.error();
        });
        if (!done) return Failure{done.error()};
        if (failed) return Failure{*failed};
        // Added only after the tile has been staged, since the callback fills the cover while it
        // writes the records.
        out.covered_m2 += cover.m2();
        ++out.tiles;
    }
    return out;
}

}  // namespace kuvo3::import
