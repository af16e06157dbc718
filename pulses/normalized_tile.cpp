#include "pulses/normalized_tile.h"

#include <new>
#include <utility>

#include "common/large_block.h"
#include "common/memory_release.h"
#include "pulses/tile_reader.h"
#include "pulses/tile_record.h"

namespace kuvo3 {
namespace {

// `count` elements of `size` bytes and a sixteenth more; from a huge page on, in whole huge
// pages (a large block: the pages beyond what is written are never made). Below one,
// rounding up would make the system give a whole huge page for what is written.
std::size_t WithRoom(std::size_t count, std::size_t size) {
    const std::size_t room = count + count / 16;
    if (room * size < kHugePageBytes) return room;
    return (room * size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes / size;
}

void Reserve(NormalizedTile& tile, std::size_t count) {
    // Columns given fresh memory have their pages made at once, not one fault at a time,
    // and get some room beyond the count (not touched), so that a tile of about the same
    // size read into their memory later fits as well: growing a column takes all of its
    // memory fresh again.
    const auto reserve = [count](auto& column) {
        if (column.capacity() >= count) return;
        column.reserve(WithRoom(count, sizeof(column[0])));
        PrefaultForWriting(column.data(), count * sizeof(column[0]));
    };
    reserve(tile.first_x);
    reserve(tile.first_y);
    reserve(tile.last_x);
    reserve(tile.last_y);
    reserve(tile.heights);
}

void Append(NormalizedTile& tile, const RawPulse& raw, const TerrainModel& model) {
    const Pulse pulse = NormalizePulseWith(raw, model, [&tile](NormalizationMessage kind) { tile.messages.Add(kind); });
    tile.first_x.push_back(pulse.first_x);
    tile.first_y.push_back(pulse.first_y);
    tile.last_x.push_back(pulse.last_x);
    tile.last_y.push_back(pulse.last_y);
    tile.heights.push_back({pulse.first_h, pulse.last_h});
}

// Lays `column` out in the cell order: position k takes the value of record order[k].
// `spare` is filled and swapped in: it leaves with the column's old memory, for the next.
template <class T>
void Reorder(LargeVector<T>& column, const LargeVector<std::uint32_t>& order, LargeVector<T>& spare) {
    spare.resize(column.size());
    for (std::size_t k = 0; k < order.size(); ++k) spare[k] = column[order[k]];
    column.swap(spare);
}

void Index(NormalizedTile& tile, LargeVector<double>& spare, LargeVector<EchoHeights>& spare_heights,
           PulseGridScratch& scratch) {
    if (tile.record.capacity() < tile.size()) {
        tile.record.reserve(WithRoom(tile.size(), sizeof(std::uint32_t)));
        PrefaultForWriting(tile.record.data(), tile.size() * sizeof(std::uint32_t));
    }
    tile.grid.Rebuild(tile.first_x, tile.first_y, tile.last_x, tile.last_y, tile.record, scratch);
    Reorder(tile.first_x, tile.record, spare);
    Reorder(tile.first_y, tile.record, spare);
    Reorder(tile.last_x, tile.record, spare);
    Reorder(tile.last_y, tile.record, spare);
    Reorder(tile.heights, tile.record, spare_heights);
}

// Empties the tile, keeping the memory of its columns.
void Empty(NormalizedTile& tile) {
    tile.loaded_count = 0;
    tile.record.clear();
    tile.first_x.clear();
    tile.first_y.clear();
    tile.last_x.clear();
    tile.last_y.clear();
    tile.heights.clear();
    tile.messages.Clear();
    tile.grid.Clear();
}

}  // namespace

void NormalizationLog::Add(NormalizationMessage kind) {
    if (!runs_.empty() && runs_.back().kind == kind && runs_.back().count < UINT32_MAX) {
        ++runs_.back().count;
    } else {
        runs_.push_back({kind, 1});
    }
}

void NormalizationLog::Replay(UserInterface& ui) const {
    for (const NormalizationMessageRun& run : runs_) {
        for (std::uint32_t i = 0; i < run.count; ++i) ui.ShowMessage(NormalizationMessageText(run.kind));
    }
}

std::size_t NormalizedTile::memory_bytes() const {
    return record.capacity() * sizeof(std::uint32_t) +
           (first_x.capacity() + first_y.capacity() + last_x.capacity() + last_y.capacity()) * sizeof(double) +
           heights.capacity() * sizeof(EchoHeights) +
           messages.runs().capacity() * sizeof(NormalizationMessageRun) + grid.memory_bytes() + sizeof(NormalizedTile);
}

NormalizedTile NormalizeTile(std::span<const RawPulse> pulses, const TerrainModel& model, TileIndexing indexing) {
    NormalizedTile tile;
    tile.loaded_count = static_cast<std::int32_t>(pulses.size());
    Reserve(tile, pulses.size());
    for (const RawPulse& raw : pulses) Append(tile, raw, model);
    TileReadScratch scratch;
    if (indexing == TileIndexing::Grid) Index(tile, scratch.column, scratch.heights, scratch.grid);
    return tile;
}

Result<NormalizedTile> ReadNormalizedTile(const std::filesystem::path& path, const TerrainModel& model,
                                          std::vector<unsigned char>& buffer, TileIndexing indexing) {
    NormalizedTile tile;
    TileReadScratch scratch;
    scratch.buffer.swap(buffer);
    auto read = ReadNormalizedTileInto(path, model, tile, scratch, indexing);
    buffer.swap(scratch.buffer);
    if (!read) return Failure{read.error()};
    return tile;
}

Result<bool> ReadNormalizedTileInto(const std::filesystem::path& path, const TerrainModel& model,
                                    NormalizedTile& tile, TileReadScratch& scratch, TileIndexing indexing) {
    Empty(tile);
    const TileRecordSink sink{[&](std::int32_t count) { Reserve(tile, static_cast<std::size_t>(count)); },
                              [&](const unsigned char* records, std::size_t count) {
                                  for (std::size_t i = 0; i < count; ++i) {
                                      Append(tile, DecodeRawPulse(records + i * kRawPulseBytes), model);
                                  }
                              }};
    auto count = ReadTileRecords(path, scratch.buffer, sink);
    if (!count) return Failure{count.error()};
    tile.loaded_count = *count;
    try {
        if (indexing == TileIndexing::Grid) Index(tile, scratch.column, scratch.heights, scratch.grid);
    } catch (const std::bad_alloc&) {
        return Failure{OutOfMemoryForTile(path)};
    }
    return true;
}

}  // namespace kuvo3
