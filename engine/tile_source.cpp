/*
 * Serves the tile uses of a schedule by number, reading files in pool jobs before they are asked
 * for. Get takes a use from the cache or waits for its read, and tops up the reads in flight
 * around that. One read can gather circles for several uses of the same tile; the room reserved
 * for the later ones is exchanged for their real size when Collect caches them. The cache, the
 * pending reads and the byte counts are handled on the calling thread, while the jobs use the
 * terrain model and the locked buffer list.
 */
#include "engine/tile_source.h"

#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "pulses/tile_reader.h"

namespace kuvo3 {
namespace {

// How many uses ahead the source looks for tiles to read early.
constexpr std::size_t kLookAheadUses = 256;

// What a cached use holds beyond its filed heights.
constexpr std::size_t kUseOverheadBytes = sizeof(TileUse) + 64;

// Counts capacity rather than size, since that is what the vectors occupy. The summary is shared
// by the uses of one read but charged in full to each.
std::size_t BytesOf(const TileUse& use) {
    return use.heights.entries.capacity() * sizeof(FiledHeights) +
           use.tile->messages.runs().capacity() * sizeof(NormalizationMessageRun) + kUseOverheadBytes;
}

}  // namespace

// Read buffers shared by the read jobs: one per job running at a time, reused.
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

// next_use_ is sized from schedule_, so schedule_ must be declared before it in the class. A pool
// with threads may have one more read in flight than it has threads; without threads nothing is
// read ahead.
TileSource::TileSource(const TerrainModel& model, TileSchedule schedule, std::size_t cache_bytes, WorkerPool& pool)
    : model_(model),
      schedule_(std::move(schedule)),
      next_use_(schedule_.uses.size(), kNever),
      cache_bytes_(cache_bytes),
      pool_(pool),
      read_ahead_(pool.threads() == 0 ? 0 : pool.threads() + 1),
      buffers_(std::make_unique<Buffers>()) {
    // Walking backwards, later holds the nearest following use of each tile. Uses 0, 1, 0 of two
    // tiles give next_use_ 2, kNever, kNever.
    std::vector<std::size_t> later(schedule_.tiles.size(), kNever);
    for (std::size_t use = schedule_.uses.size(); use-- > 0;) {
        next_use_[use] = later[schedule_.uses[use]];
        later[schedule_.uses[use]] = use;
    }
}

TileSource::~TileSource() {
    // The read jobs refer to this source: let every one that was handed out finish.
    for (auto& [use, read] : pending_) read->outcome.wait();
}

std::size_t TileSource::EstimatedCircleBytes(const std::filesystem::path& path) const {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return kNever;  // it will not be read: plan nothing for it
    const std::size_t records = static_cast<std::size_t>(size / kRawPulseBytes);
    return ExpectedCircleEntries(records) * sizeof(FiledHeights) + kUseOverheadBytes;
}

// Only checks and frees; the caller adds the reservation itself. With a limit of 100, 90 held and
// 30 wanted, cached uses worth at least 20 must go. Reserved bytes cannot be given up, and nothing
// is erased until enough has been found.
bool TileSource::MakeRoom(std::size_t bytes, std::size_t use) {
    if (bytes > cache_bytes_) return false;
    const std::size_t held = cached_bytes_ + reserved_bytes_;
    if (held + bytes <= cache_bytes_) return true;
    // Gives up cached uses from the furthest back to `use`, only if that makes room.
    const std::size_t needed = held + bytes - cache_bytes_;
    std::size_t freed = 0;
    auto first_given_up = cache_.end();
    // The cache is ordered by use, so the walk from its end meets the uses needed last first and
    // stops at those needed no later than this one.
    while (freed < needed && first_given_up != cache_.begin() && std::prev(first_given_up)->first > use) {
        --first_given_up;
        freed += first_given_up->second.bytes;
    }
    if (freed < needed) return false;
    cached_bytes_ -= freed;
    cache_.erase(first_given_up, cache_.end());
    return true;
}

// Reservations are estimates, so the real sizes can push the total over the limit; the uses needed
// last are dropped first.
void TileSource::Trim() {
    while (cached_bytes_ + reserved_bytes_ > cache_bytes_ && !cache_.empty()) {
        const auto furthest = std::prev(cache_.end());
        cached_bytes_ -= furthest->second.bytes;
        cache_.erase(furthest);
    }
}

void TileSource::Request(std::size_t use) {
    ++reads_;
    auto read = std::make_shared<Read>();
    // The use asked for reserves no room, because Collect hands it straight to the caller.
    read->uses.push_back(use);
    const std::filesystem::path path = schedule_.tiles[schedule_.uses[use]];
    // The tile's later uses, nearest first, while the cache can make room for them.
    if (next_use_[use] != kNever && cache_bytes_ > 0) {
        const std::size_t estimate = EstimatedCircleBytes(path);
        for (std::size_t later = next_use_[use]; later != kNever; later = next_use_[later]) {
            if (cache_.contains(later) || pending_.contains(later)) continue;
            // A still later use could displace even fewer cached ones, so there is no point in
            // trying further.
            if (!MakeRoom(estimate, later)) break;
            read->uses.push_back(later);
            read->reserved += estimate;
            reserved_bytes_ += estimate;
        }
    }
    std::vector<CircleCentre> circles;
    circles.reserve(read->uses.size());
    // The circles follow the order of read->uses; Collect pairs results with uses by that
    // position.
    for (const std::size_t u : read->uses) circles.push_back(schedule_.circles[u]);
    read->outcome = pool_.Submit([this, path, circles = std::move(circles)]() -> std::shared_ptr<Result<TileCircles>> {
        std::vector<unsigned char> buffer = buffers_->Take();
        std::shared_ptr<Result<TileCircles>> result;
        try {
            result = std::make_shared<Result<TileCircles>>(ReadTileCircles(path, model_, buffer, circles));
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes an ordinary failure of this tile; other exceptions
            // travel through the future to Collect.
            result = std::make_shared<Result<TileCircles>>(Failure{OutOfMemoryForTile(path)});
        }
        buffers_->Give(std::move(buffer));
        return result;
    });
    ++reads_in_flight_;
    // Every use of the batch points to the same read, so none of them is requested again while it
    // is pending.
    for (const std::size_t u : read->uses) pending_.emplace(u, read);
}

TileUseLoad TileSource::Collect(std::size_t use) {
    // This copy keeps the read and its outcome alive after its entries in pending_ are erased.
    const std::shared_ptr<Read> read = pending_.at(use);
    Result<TileCircles>& outcome = *read->outcome.get();
    // The bookkeeping is undone before the outcome is checked, so a failed read leaves no
    // reservation or pending use behind.
    for (const std::size_t u : read->uses) pending_.erase(u);
    --reads_in_flight_;
    reserved_bytes_ -= read->reserved;
    // A failure is cheap to meet again: its later uses read the tile anew.
    if (!outcome.ok()) return Failure{outcome.error()};

    auto summary = std::make_shared<TileSummary>();
    summary->loaded_count = outcome->loaded_count;
    summary->messages = std::move(outcome->messages);
    TileUse asked;
    for (std::size_t k = 0; k < read->uses.size(); ++k) {
        TileUse gathered{summary, std::move(outcome->circles[k])};
        if (read->uses[k] == use) {
            asked = std::move(gathered);
            continue;
        }
        // Measured before the move, which would leave the heights empty.
        const std::size_t bytes = BytesOf(gathered);
        cache_.emplace(read->uses[k], Cached{std::move(gathered), bytes});
        cached_bytes_ += bytes;
    }
    Trim();
    return asked;
}

void TileSource::ReadAhead(std::size_t from_use) {
    const std::size_t end = std::min(schedule_.uses.size(), from_use + kLookAheadUses);
    for (std::size_t use = from_use; use < end && reads_in_flight_ < read_ahead_; ++use) {
        // A request can cover several later uses, which this test then skips as the loop reaches
        // them.
        if (!cache_.contains(use) && !pending_.contains(use)) Request(use);
    }
}

TileUseLoad TileSource::Get(std::size_t use) {
    if (auto cached = cache_.find(use); cached != cache_.end()) {
        TileUse taken = std::move(cached->second.use);
        cached_bytes_ -= cached->second.bytes;
        cache_.erase(cached);
        ReadAhead(use + 1);
        return taken;
    }
    // The use asked for is requested first and whatever the number of reads in flight, so reading
    // ahead cannot hold it back.
    if (!pending_.contains(use)) Request(use);
    ReadAhead(use + 1);
    TileUseLoad load = Collect(use);
    // Collect has freed a place among the reads in flight, so another can start.
    ReadAhead(use + 1);
    return load;
}

}  // namespace kuvo3
