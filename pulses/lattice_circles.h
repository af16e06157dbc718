#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.h"
#include "pulses/circle_tiles.h"
#include "pulses/lattice_frame.h"
#include "pulses/normalized_tile.h"
#include "pulses/plot_heights.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// The finest lattice a read takes: an echo's circles fill a window of at most 8 x 8.
inline constexpr double kFinestLatticeStep = 3.0;

// No room dealt yet.
inline constexpr std::size_t kNoRoom = SIZE_MAX;

// Plot circles centred on a rectangle of a lattice, as a tile is asked for them: column c
// at x = xs[c] (growing), row r at y = ys[r] (falling), `step` metres apart both ways (at
// least kFinestLatticeStep; a centre may lie a hair off its lattice point);
// slot[r * xs.size() + c] is the index of the circle among those gathered, or -1 for one
// not gathered. `tile` is the tile asked.
struct LatticeCircles {
    TileKey tile;
    std::vector<double> xs;
    std::vector<double> ys;
    double step = 1;
    std::vector<std::int32_t> slot;
    std::size_t gathered = 0;
};

// What one pass over a tile's records gives the circles of a lattice: its record count,
// the log of the messages that normalising every pulse shows, and for each circle (by
// slot) the samples of the pulses it files.
struct TileLatticeCircles {
    std::int32_t loaded_count = 0;
    NormalizationLog messages;
    std::vector<CircleSamples> circles;
    // The tile size in pulses that the circles' room was last dealt for (ReserveLatticeRoom),
    // so that a read after it does not deal it again.
    std::size_t room_records = kNoRoom;
};

// Deals the memory `tile.circles` holds to the circles of `lattice` by the share of the
// tile each covers and reserves each room for a tile of `records` pulses spread evenly
// over it (and a fifth more): what the read does first, for a caller that wants the
// memory taken on its own thread.
void ReserveLatticeRoom(const LatticeCircles& lattice, std::size_t records, TileLatticeCircles& tile);

// ReadTileCircles for the circles of `lattice`, into `tile`: the same pulses in the same
// order (as their samples), the same messages and failures, found without listing the
// circles near each echo: an echo's lattice neighbours are worked out from its position.
// The memory of the samples `tile.circles` holds is used again (dealt to the circles by
// the share of the tile each covers), so that a reader of many tiles in turn asks the
// system for little fresh memory. `frame`, when given, is LatticeFrame(lattice.step),
// made once by a reader of many tiles. On a failure `tile` holds nothing of use.
Result<bool> ReadTileLatticeCircles(const std::filesystem::path& path, const TerrainModel& model,
                                    std::vector<unsigned char>& buffer, const LatticeCircles& lattice,
                                    TileLatticeCircles& tile, const LatticeFrame* frame = nullptr);

}  // namespace kuvo3
