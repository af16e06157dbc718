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
#include "pulses/normalized_tile.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

// The dense read for circles that crowd each other (map pixels of fine cells): tiles are read,
// normalised and gridded whole, each once while the window holds it, so that every circle
// gathers from memory. The window spans a range of tile columns with a border of one tile
// on either side, and three rows of tiles that move from north to south. The memory of
// the tiles it lets go is kept for the next reads.
class TileWindow {
public:
    TileWindow(const TerrainModel& model, const std::filesystem::path& root, WorkerPool& pool);

    // Lets go every tile held and spans tile columns [first, last] from now on.
    void StartColumns(std::int32_t first, std::int32_t last);

    // Holds the tiles of rows tile_row - 1 to tile_row + 1 of the columns (and the
    // border), reading on the pool's workers those not held yet, and lets go those of the
    // rows north of them. Gives the reads made, row after row and west to east.
    std::vector<TileRead> MoveTo(std::int32_t tile_row);

    // The tile `key`, or nullptr when the window does not hold it or it could not be read.
    const NormalizedTile* Find(TileKey key) const;

private:
    void Recycle(std::unique_ptr<NormalizedTile> tile);

    const TerrainModel& model_;
    std::filesystem::path root_;
    WorkerPool& pool_;
    std::int32_t first_column_ = 0;
    std::int32_t last_column_ = -1;
    std::map<TileKey, std::unique_ptr<NormalizedTile>> held_;  // nullptr for a tile that could not be read
    std::set<TileKey> read_;                                   // every tile read in the run
    std::vector<TileReadScratch> scratch_;                     // one per worker
    std::vector<std::unique_ptr<NormalizedTile>> spare_;        // memory of tiles let go
};

}  // namespace kuvo3
