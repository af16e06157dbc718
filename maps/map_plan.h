#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "maps/map_blocks.h"
#include "maps/map_grid.h"
#include "pulses/circle_tiles.h"

namespace kuvo3 {

// The tile columns and rows that hold the centres of a grid's pixels.
TileSpan TileColumnsOf(const MapGrid& grid);
TileSpan TileRowsOf(const MapGrid& grid);

// One job of a map run: the pixels whose centres lie in one tile row of a block of tile
// columns: the part's pixel rows [first_row, end_row) by its pixel columns
// [first_column, first_column + columns). Either may be empty; the job still moves the
// tiles held to its row.
struct MapRowJob {
    TileSpan block;  // tile columns
    std::int32_t tile_row = 0;
    bool starts_block = false;
    std::int32_t first_row = 0;
    std::int32_t end_row = 0;
    std::int32_t first_column = 0;
    std::int32_t columns = 0;

    std::int32_t rows() const { return end_row - first_row; }
    std::size_t Pixels() const { return static_cast<std::size_t>(std::max(rows(), 0)) * static_cast<std::size_t>(columns); }
};

// The plan of a map run over its part (the whole area, or one rectangle of it): blocks of
// at most `block_width` tile columns from west to east, each taken one row of tiles at a
// time from north to south.
struct MapPlan {
    TileSpan area_columns;
    TileSpan area_rows;
    TileSpan part_columns;
    TileSpan part_rows;
    std::size_t blocks = 0;
    std::vector<MapRowJob> jobs;
};

MapPlan MapPlanOf(const MapGrid& area, const MapGrid& part, std::int32_t block_width);

// The pixel (row, column of the part) that the i-th of a job's pixels is, in the order
// they are computed: strips a few columns wide, each from north to south, so that the
// circles that follow each other share most of their pulses while these are still in the
// cache. `at` is its index in the job's pixels stored in row order.
struct JobPixel {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::size_t at = 0;
};
JobPixel PixelOfJob(const MapRowJob& job, std::int64_t i);

// The job split in two by its pixel rows: those whose circles reach no tile of row
// `tile_row` (the northern rows), and the others.
struct SplitJob {
    MapRowJob north;
    MapRowJob south;
};
SplitJob SplitAtTileRow(const MapRowJob& job, const MapGrid& part, std::int32_t tile_row);

// Whether a run of `plan` names the tile `key` (at `path`) when it cannot be read: the
// part that holds it does (the parts at the area's edges name those just beyond it); a
// tile outside the area only when it exists (beyond the survey's edge there is nothing
// to read).
bool NamesMissingTile(const MapPlan& plan, TileKey key, const std::filesystem::path& path);

}  // namespace kuvo3
