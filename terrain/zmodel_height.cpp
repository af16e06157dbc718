/*
 * Gives point lookups a form that reports misses, and prepares boxes that accept most inner points
 * by comparison alone. The header's box comes first and is then cut to the window the grid holds.
 * A box may be too small but must not be too large, because ZmodelCellHolds takes a hit as final
 * and only checks a miss exactly.
 */
#include "terrain/zmodel_height.h"

#include <cmath>

namespace kuvo3 {

double ZmodelHeight(const TerrainModel& model, double x, double y, UserInterface& ui) {
    double height = 0;
    if (ZmodelCellHeight(model, x, y, height)) return height;
    ui.ShowMessage(kOutsideZmodelMessage);
    // A cell can hold height 0 as well; callers that must tell the two apart use ZmodelCellHeight.
    return 0;
}

ZmodelInnerBox InnerBoxOf(const TerrainHeader& header) {
    // Column c holds x from x_origin + (c - 0.5) cell_size, row r holds y from
    // y_origin + (r - 1) cell_size (both up to the next); the box keeps half a cell inside.
    const auto whole = [](double count) { return count >= 2 && count <= 32000 && count == std::floor(count); };
    // A NaN fails these comparisons too, and the default box returned then holds no point.
    const bool plain = whole(header.ncols) && whole(header.nrows) && header.cell_size >= 1e-3 &&
                       header.cell_size <= 1e6 && std::fabs(header.x_origin) <= 1e9 && std::fabs(header.y_origin) <= 1e9;
    if (!plain) return {};
    // With 10 rows of size 2 and y_origin 100, the rows cover y above 98 up to 118 and the box
    // spans 99 to 117.
    return {header.x_origin, header.x_origin + (header.ncols - 1.5) * header.cell_size,
            header.y_origin - 0.5 * header.cell_size, header.y_origin + (header.nrows - 1.5) * header.cell_size};
}

ZmodelInnerBox InnerBoxOf(const TerrainModel& model) {
    ZmodelInnerBox box = InnerBoxOf(model.header);
    const Zmodel& grid = model.grid;
    if (grid.first_column == 0 && grid.first_row == 0 && grid.ncols == model.header.ncols &&
        grid.nrows == model.header.nrows) {
        return box;
    }
    const TerrainHeader& header = model.header;
    // Taking the larger low and the smaller high can only shrink the box, so an empty header box
    // stays empty. A window one column wide also gives an empty box, leaving its points to the
    // exact test.
    box.x_low = std::max(box.x_low, header.x_origin + grid.first_column * header.cell_size);
    box.x_high = std::min(box.x_high, header.x_origin + (grid.first_column + grid.ncols - 1.5) * header.cell_size);
    box.y_low = std::max(box.y_low, header.y_origin + (grid.first_row - 0.5) * header.cell_size);
    box.y_high = std::min(box.y_high, header.y_origin + (grid.first_row + grid.nrows - 1.5) * header.cell_size);
    return box;
}

}  // namespace kuvo3
