/*
 * Cuts the part of a map into jobs, one for each tile row of each block of tile columns, and
 * answers what a run asks about them. MapPlanOf lists the jobs in the order they must run, block
 * by block and north to south. SplitAtTileRow then divides a job by the tiles its circles need,
 * and PixelOfJob sets the order of its pixels.
 */
#include "maps/map_plan.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "maps/map_blocks.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"

namespace kuvo3 {
namespace {

// The pixel columns of `part` whose centres lie in the tile columns `block`: the first
// and how many.
void PixelColumnsOfBlock(const MapGrid& part, TileSpan block, MapRowJob& job) {
    // Starts past the last column so that min finds the first match; a block without pixel centres
    // keeps this value with columns at 0.
    job.first_column = part.columns;
    job.columns = 0;
    for (std::int32_t c = 0; c < part.columns; ++c) {
        const auto column = static_cast<std::int32_t>(std::floor((part.CentreX(c) - kTileOriginX) / kTileSize));
        if (!block.Holds(column)) continue;
        job.first_column = std::min(job.first_column, c);
        ++job.columns;
    }
}

}  // namespace

TileSpan TileColumnsOf(const MapGrid& grid) {
    return {TileColumnOfPixelColumn(grid, 0), TileColumnOfPixelColumn(grid, grid.columns - 1)};
}

TileSpan TileRowsOf(const MapGrid& grid) {
    // Tile rows count northwards but pixel rows southwards, so the last pixel row gives the first
    // tile row.
    return {TileRowOfPixelRow(grid, grid.rows - 1), TileRowOfPixelRow(grid, 0)};
}

MapPlan MapPlanOf(const MapGrid& area, const MapGrid& part, std::int32_t block_width) {
    MapPlan plan{TileColumnsOf(area), TileRowsOf(area), TileColumnsOf(part), TileRowsOf(part), 0, {}};
    const auto blocks = ColumnBlocks(plan.part_columns.first, plan.part_columns.last, block_width);
    plan.blocks = blocks.size();
    for (const TileSpan& columns : blocks) {
        MapRowJob job;
        job.block = columns;
        PixelColumnsOfBlock(part, job.block, job);
        job.starts_block = true;
        std::int32_t next_row = 0;
        for (std::int32_t tile_row = plan.part_rows.last; tile_row >= plan.part_rows.first; --tile_row) {
            std::int32_t end_row = next_row;
            while (end_row < part.rows && TileRowOfPixelRow(part, end_row) == tile_row) ++end_row;
            job.tile_row = tile_row;
            job.first_row = next_row;
            job.end_row = end_row;
            // Pushed even when no pixel row falls in the tile row (first_row equals end_row), so
            // the window still moves one row at a time.
            plan.jobs.push_back(job);
            job.starts_block = false;
            next_row = end_row;
        }
    }
    return plan;
}

SplitJob SplitAtTileRow(const MapRowJob& job, const MapGrid& part, std::int32_t tile_row) {
    // Testing one column is enough, as the tile rows a circle reaches depend only on its centre's
    // y.
    const auto reaches = [&](std::int32_t row) {
        for (const TileKey& key : TilesReachedByCircle(part.CentreX(job.first_column), part.CentreY(row), kPlotRadius)) {
            if (key.row == tile_row) return true;
        }
        return false;
    };
    std::int32_t split = job.first_row;
    while (split < job.end_row && !reaches(split)) ++split;
    SplitJob halves{job, job};
    halves.north.end_row = split;
    halves.south.first_row = split;
    return halves;
}

// Needs a job with pixels, as it divides by the row count. With 3 rows of 5 columns, i = 8 is in
// strip 1 (columns 2 and 3) with within = 2, so row 1, column 2 and at = 7. The last strip is one
// column wide: i = 13 gives row 1, column 4, at = 9.
JobPixel PixelOfJob(const MapRowJob& job, std::int64_t i) {
    constexpr std::int32_t kStrip = 2;
    const std::int32_t rows = job.rows();
    const std::int64_t strip = i / (std::int64_t{kStrip} * rows);
    const auto strip_first = static_cast<std::int32_t>(strip * kStrip);
    const std::int32_t width = std::min(kStrip, job.columns - strip_first);
    const auto within = static_cast<std::int32_t>(i - strip * kStrip * rows);
    const std::int32_t row_in = within / width;
    const std::int32_t column_in = strip_first + within % width;
    return {job.first_row + row_in, job.first_column + column_in,
            static_cast<std::size_t>(row_in) * static_cast<std::size_t>(job.columns) + static_cast<std::size_t>(column_in)};
}

bool NamesMissingTile(const MapPlan& plan, TileKey key, const std::filesystem::path& path) {
    const bool in_area = plan.area_columns.Holds(key.column) && plan.area_rows.Holds(key.row);
    // With area columns 10 to 19, a part of 10 to 14 owns 9 to 14; column 15 is left to its
    // neighbour, so that two parts don't both name it.
    const auto own = [](const TileSpan& part, const TileSpan& area, std::int32_t index) {
        return part.Holds(index) || (index == part.last + 1 && part.last == area.last) ||
               (index == part.first - 1 && part.first == area.first);
    };
    if (!own(plan.part_rows, plan.area_rows, key.row) || !own(plan.part_columns, plan.area_columns, key.column)) {
        return false;
    }
    std::error_code error;
    return in_area || std::filesystem::exists(path, error);
}

}  // namespace kuvo3
