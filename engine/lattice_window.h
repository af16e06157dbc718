#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/worker_pool.h"
#include "engine/tile_read.h"
#include "pulses/circle_tiles.h"
#include "pulses/lattice_circles.h"
#include "pulses/lattice_frame.h"
#include "pulses/normalized_tile.h"
#include "pulses/plot_heights.h"
#include "pulses/tile_circles.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// Circles of the plot radius centred on the crossings of a lattice: column c at x = xs[c]
// (west to east), row r at y = ys[r] (north to south).
struct CircleLattice {
    std::vector<double> xs;
    std::vector<double> ys;
    double step = 1;  // metres between neighbouring centres, both ways
};

// The dense read, for circles that lie close together (map pixels): each tile is read in
// one pass that files its pulses straight into the lattice circles that reach it, as the
// circle read of single plots does, and is not kept. The window gathers the circles of a
// range of lattice columns whose centres lie in a range of tile columns, reading those
// tiles with a border of one tile on either side, three rows of tiles at a time moving
// from north to south. What a circle gathered is kept until the circle is let go.
class LatticeWindow {
public:
    LatticeWindow(const TerrainModel& model, const std::filesystem::path& root, WorkerPool& pool,
                  CircleLattice lattice);

    // Lets go everything held and gathers from now on the circles of lattice columns
    // [first, first + count), whose centres lie in tile columns [first_tile, last_tile].
    void StartColumns(std::int32_t first_tile, std::int32_t last_tile, std::int32_t first, std::int32_t count);

    // Reads on the pool's workers the tiles of rows tile_row - 1 to tile_row + 1 of the
    // tile columns (and the border) not read yet, and lets go those of the rows north of
    // them. Gives the reads made, row after row (from the south) and west to east. With
    // `south_too` false, the row tile_row - 1 is left for a later call: the circles that
    // do not reach it can be let go before it is read.
    std::vector<TileRead> MoveTo(std::int32_t tile_row, bool south_too = true);

    // The parts of the circle of lattice row `row` and column `column`: what each tile its
    // circle reaches filed (TilesReachedByCircle's order), nullptr for a tile that could not
    // be read or that the window does not hold; none when its centre lies outside the tile
    // grid. May be called from several threads at once.
    void PartsOf(std::int32_t row, std::int32_t column, std::vector<const CircleSamples*>& parts) const;

    // Lets go what the circles of lattice rows [first_row, end_row) of the columns filed.
    void Release(std::int32_t first_row, std::int32_t end_row);

private:
    // What one tile filed into the lattice circles that reach it: those of the lattice
    // rectangle [row0, row0 + rows) x [column0, column0 + columns), by slot.
    struct HeldTile {
        bool failed = false;
        std::int32_t row0 = 0;
        std::int32_t column0 = 0;
        LatticeCircles lattice;  // the circles of the rectangle, and which of them reach the tile
        TileLatticeCircles read;  // what they filed, by slot
        // The circle (row, column) filed, or nullptr when it does not reach the tile.
        CircleSamples* Find(std::int32_t row, std::int32_t column);
    };

    // The lattice circles that reach `key` into `tile`.
    void CirclesReaching(TileKey key, HeldTile& tile) const;
    CircleSamples* Part(TileKey key, std::int32_t row, std::int32_t column) const;

    const TerrainModel& model_;
    std::filesystem::path root_;
    WorkerPool& pool_;
    CircleLattice lattice_;
    LatticeFrame frame_;  // the lattice's frame, for every tile's read
    std::int32_t first_tile_ = 0;
    std::int32_t last_tile_ = -1;
    std::int32_t first_ = 0;
    std::int32_t count_ = 0;
    std::map<TileKey, std::unique_ptr<HeldTile>> held_;
    std::set<TileKey> read_;                         // every tile read in the run
    std::vector<std::vector<unsigned char>> buffers_;  // one per worker
    // The memory of circles let go, for the circles of the next tiles read: fresh memory
    // is costly to get from the system.
    std::vector<CircleSamples> spare_;
};

}  // namespace kuvo3
