#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/large_vector.h"

namespace kuvo3 {

// The seven items of the terrain header, as last read.
struct TerrainHeader {
    double ncols = 0;
    double nrows = 0;
    double x_origin = 0;
    double y_origin = 0;
    double cell_size = 0;
    double extra_value = 0;
    std::string raster_path;  // at most 80 characters, trailing blanks dropped
};

// The terrain grid: ncols x nrows heights, each the raster value plus 0.18 in single
// precision. Column varies fastest. A window of the header's grid holds only the columns
// from first_column and the rows from first_row on (0 and 0 for the whole grid); columns
// and rows keep the whole grid's numbers.
struct Zmodel {
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    LargeVector<float> cells;
    std::int32_t first_column = 0;
    std::int32_t first_row = 0;

    // Whether the grid holds the cell of the whole grid's column and row.
    bool holds(std::int32_t column, std::int32_t row) const {
        return column >= first_column && column - first_column < ncols && row >= first_row && row - first_row < nrows;
    }
    float at(std::int32_t column, std::int32_t row) const {
        return cells[static_cast<std::size_t>(row - first_row) * static_cast<std::size_t>(ncols) +
                     static_cast<std::size_t>(column - first_column)];
    }
};

// The loaded terrain model: header and grid always describe the same model.
struct TerrainModel {
    TerrainHeader header;
    Zmodel grid;

    bool loaded() const { return !grid.cells.empty(); }
};

// The elevation offset added to every terrain cell and every echo elevation.
inline constexpr double kElevationOffset = 0.18;

// The message shown by Steps 2 and 3 when no terrain model is loaded.
inline constexpr const char* kNoTerrainModelMessage =
    "No terrain model is loaded. Load one with Step 1 (Read DTM) first.";

}  // namespace kuvo3
