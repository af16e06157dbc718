#include "terrain/zmodel_height.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "common/rounding.h"

namespace kuvo3 {

double ZmodelHeight(const TerrainModel& model, double x, double y, UserInterface& ui) {
    const TerrainHeader& header = model.header;
    // Columns are centred on x_origin + c x cell_size; rows end at y_origin + r x cell_size.
    // Both indices are formed before any test; a quotient beyond the 16-bit index range
    // (or not a number) lies outside every grid.
    const std::optional<std::int16_t> c = ToInt16HalfEven((x - header.x_origin) / header.cell_size);
    const std::optional<std::int16_t> r = ToInt16HalfEven(-std::floor((header.y_origin - y) / header.cell_size));
    if (c && r && static_cast<double>(*c) <= header.ncols - 1 && *c >= 0 && *r >= 0 &&
        static_cast<double>(*r) <= header.nrows - 1) {
        return static_cast<double>(model.grid.at(*c, *r));
    }
    ui.ShowMessage(kOutsideZmodelMessage);
    return 0;
}

}  // namespace kuvo3
