#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "common/large_vector.h"
#include "common/result.h"
#include "common/user_interface.h"
#include "pulses/normalize_pulse.h"
#include "pulses/pulse_grid.h"
#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// The messages a tile's normalisation showed, in order, as runs of one kind.
struct NormalizationMessageRun {
    NormalizationMessage kind = NormalizationMessage::NegativeLastEcho;
    std::uint32_t count = 0;
};

// The ordered log of the messages shown while a tile was normalised: a few bytes per
// run of equal messages, not the texts.
class NormalizationLog {
public:
    void Add(NormalizationMessage kind);
    const std::vector<NormalizationMessageRun>& runs() const { return runs_; }
    bool empty() const { return runs_.empty(); }
    // Shows every logged message again, in the logged order.
    void Replay(UserInterface& ui) const;
    // Empties the log, keeping its room.
    void Clear() { runs_.clear(); }

private:
    std::vector<NormalizationMessageRun> runs_;
};

// A tile's pulses normalised once (as NormalizePulse does, pulse by pulse in record
// order), kept as columns, with the log of the messages their normalisation showed and a
// grid index over both echo positions. With a grid the columns (the four positions and
// the heights) are in the grid's cell order and `record` gives the record (0-based) each
// of their positions holds; without one they are in record order and `record` is empty.
// Immutable once built: any number of plots, at any centre, may read it at once.
struct NormalizedTile {
    std::int32_t loaded_count = 0;  // the tile's record count
    LargeVector<std::uint32_t> record;
    LargeVector<double> first_x;
    LargeVector<double> first_y;
    LargeVector<double> last_x;
    LargeVector<double> last_y;
    LargeVector<EchoHeights> heights;
    NormalizationLog messages;
    PulseGrid grid;

    std::size_t size() const { return last_x.size(); }
    // The record at position k of the columns.
    std::uint32_t RecordAt(std::size_t k) const { return record.empty() ? static_cast<std::uint32_t>(k) : record[k]; }
    // The bytes the tile holds in memory (what a cache counts).
    std::size_t memory_bytes() const;
};

// Whether a tile gets its grid: worth building for a tile that answers several circles;
// a tile without one answers by testing every pulse.
enum class TileIndexing { Grid, None };

// Normalises `pulses` against `model`, pulse by pulse, and indexes them.
NormalizedTile NormalizeTile(std::span<const RawPulse> pulses, const TerrainModel& model,
                             TileIndexing indexing = TileIndexing::Grid);

// Reads the tile file at `path` with plain block reads into `buffer` (reused between
// calls) and normalises its records as they arrive. The failures are those of LoadTile,
// with the same texts; a file that shrinks while it is read is "too short", and memory
// running out is a failure naming the tile. Never throws.
Result<NormalizedTile> ReadNormalizedTile(const std::filesystem::path& path, const TerrainModel& model,
                                          std::vector<unsigned char>& buffer,
                                          TileIndexing indexing = TileIndexing::Grid);

// The working memory of reading tiles one after another, kept from one read to the next.
struct TileReadScratch {
    std::vector<unsigned char> buffer;  // the blocks of records as read
    LargeVector<double> column;         // a column being laid out in the grid's order
    LargeVector<EchoHeights> heights;   // the heights being laid out in the grid's order
    PulseGridScratch grid;
};

// The same into `tile`, which is emptied first and keeps the memory of its columns and
// grid, with the working memory of `scratch`, so that a reader of many tiles in turn (a
// map run) reuses the memory of the tiles it no longer needs: fresh memory is costly to
// get from the system. On a failure `tile` holds nothing of use.
Result<bool> ReadNormalizedTileInto(const std::filesystem::path& path, const TerrainModel& model,
                                    NormalizedTile& tile, TileReadScratch& scratch,
                                    TileIndexing indexing = TileIndexing::Grid);

}  // namespace kuvo3
