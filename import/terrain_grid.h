#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/result.h"
#include "import/staged_files.h"

namespace kuvo3::import {

// A terrain grid laid out as the terrain model reads it: column c centred on
// x_origin + c x cell, row r covering y_origin + (r - 1) x cell to y_origin + r x cell,
// row 0 the southmost; column varies fastest. NaN marks a cell without a height.
struct TerrainGrid {
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    double x_origin = 0;
    double y_origin = 0;
    double cell = 0;
    std::vector<float> cells;

    float& at(std::int32_t c, std::int32_t r) {
        return cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols) + static_cast<std::size_t>(c)];
    }
};

// Gives every cell without a height the mean of its up to eight neighbours that have one,
// ring by ring outward from the observed cells, and returns the number of cells filled.
// A grid with no height at all is a failure.
Result<std::size_t> FillFromNeighbours(TerrainGrid& grid);

// The sixth header item written: a nodata marker that no cell holds once filled.
inline constexpr double kHeaderExtraValue = -9999.0;

// Stages `grid` as a terrain header at `header_path` (seven items, one per line, CR LF)
// and its raster of little-endian float32 beside it, named like the header with ".bin"
// and written into the header as that relative name: the raster first, then the header.
Result<bool> StageTerrainModel(const TerrainGrid& grid, const std::filesystem::path& header_path,
                               StagedFiles& staged);

// StageTerrainModel, committed at once.
Result<bool> WriteTerrainModel(const TerrainGrid& grid, const std::filesystem::path& header_path);

}  // namespace kuvo3::import
