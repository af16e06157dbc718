#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "support/raster_writer.h"
#include "terrain/zmodel.h"

namespace kuvo3::testing {

// A loaded model built directly, without files: cell (c, r) holds `cell_value(c, r)`.
template <class CellValue>
TerrainModel MakeModel(double x_origin, double y_origin, double cell_size, std::int32_t ncols, std::int32_t nrows,
                       CellValue cell_value) {
    TerrainModel model;
    model.header.ncols = ncols;
    model.header.nrows = nrows;
    model.header.x_origin = x_origin;
    model.header.y_origin = y_origin;
    model.header.cell_size = cell_size;
    model.header.raster_path = "made.bin";
    model.grid.ncols = ncols;
    model.grid.nrows = nrows;
    model.grid.cells.resize(static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows));
    for (std::int32_t r = 0; r < nrows; ++r) {
        for (std::int32_t c = 0; c < ncols; ++c) {
            model.grid.cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols) +
                             static_cast<std::size_t>(c)] = cell_value(c, r);
        }
    }
    return model;
}

// A model whose every cell holds a value that tells its column and row apart: 100 x row + column.
inline TerrainModel MakeNumberedModel(double x_origin, double y_origin, double cell_size, std::int32_t ncols,
                                      std::int32_t nrows) {
    return MakeModel(x_origin, y_origin, cell_size, ncols, nrows,
                     [](std::int32_t c, std::int32_t r) { return static_cast<float>(100 * r + c); });
}

}  // namespace kuvo3::testing
