#pragma once

#include <cstdint>

#include "common/user_interface.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

inline constexpr const char* kOutsideZmodelMessage = "Point falls outside Zmodel!";

namespace zmodel_detail {

// Adding and subtracting 1.5 x 2^52 rounds any |q| < 2^51 to the nearest whole number,
// halves to even, without a library call.
inline constexpr double kRoundingShift = 6755399441055744.0;

// The column index: the quotient rounded half to even. False when the rounded value lies
// outside the 16-bit range -32768 ... 32767 or the quotient is not a number.
inline bool ColumnIndex(double quotient, std::int32_t& index) {
    if (!(quotient >= -32768.5 && quotient < 32767.5)) return false;
    index = static_cast<std::int32_t>((quotient + kRoundingShift) - kRoundingShift);
    return true;
}

// The row index: minus the floor of the quotient. False when the result lies outside the
// 16-bit range (the floor outside -32767 ... 32768) or the quotient is not a number.
inline bool RowIndex(double quotient, std::int32_t& index) {
    if (!(quotient >= -32767.0 && quotient < 32769.0)) return false;
    std::int32_t floor = static_cast<std::int32_t>(quotient);  // toward zero
    if (static_cast<double>(floor) > quotient) --floor;
    index = -floor;
    return true;
}

}  // namespace zmodel_detail

// The column and row of the cell that holds (x, y); false for a point outside the grid.
// Needs a loaded model.
inline bool ZmodelCellIndex(const TerrainModel& model, double x, double y, std::int32_t& c, std::int32_t& r) {
    const TerrainHeader& header = model.header;
    // Columns are centred on x_origin + c x cell_size; rows end at y_origin + r x cell_size.
    // Both indices are formed before any test.
    const bool c_fits = zmodel_detail::ColumnIndex((x - header.x_origin) / header.cell_size, c);
    const bool r_fits = zmodel_detail::RowIndex((header.y_origin - y) / header.cell_size, r);
    return c_fits && r_fits && static_cast<double>(c) <= header.ncols - 1 && c >= 0 && r >= 0 &&
           static_cast<double>(r) <= header.nrows - 1 && model.grid.holds(c, r);
}

// Whether (x, y) lies in a cell of the grid: where ZmodelCellHeight finds a height.
inline bool ZmodelCellHolds(const TerrainModel& model, double x, double y) {
    std::int32_t c = 0;
    std::int32_t r = 0;
    return ZmodelCellIndex(model, x, y, c, r);
}

// A box of points that surely lie in a cell of the grid, tested without a division: it
// keeps half a cell inside the grid's edges, far more than any rounding of the index
// arithmetic. Points outside it are for ZmodelCellHolds to judge. Empty for a model whose
// header leaves the rounding in doubt (no whole counts, a tiny cell, remote origins).
struct ZmodelInnerBox {
    double x_low = 1;
    double x_high = 0;
    double y_low = 1;
    double y_high = 0;

    bool Holds(double x, double y) const {
        return static_cast<bool>((x >= x_low) & (x <= x_high) & (y >= y_low) & (y <= y_high));
    }
};

ZmodelInnerBox InnerBoxOf(const TerrainHeader& header);

// The box of a model whose grid may be a window of its header's: the header's box, cut to
// the window half a cell inside its edges.
ZmodelInnerBox InnerBoxOf(const TerrainModel& model);

// ZmodelCellHolds, deciding from `box` (InnerBoxOf the model) where it can.
inline bool ZmodelCellHolds(const TerrainModel& model, const ZmodelInnerBox& box, double x, double y) {
    return box.Holds(x, y) || ZmodelCellHolds(model, x, y);
}

// The terrain height of the cell that holds (x, y) in `height`; false, with `height`
// untouched, for a point outside the grid. Shows nothing. Needs a loaded model.
inline bool ZmodelCellHeight(const TerrainModel& model, double x, double y, double& height) {
    std::int32_t c = 0;
    std::int32_t r = 0;
    if (!ZmodelCellIndex(model, x, y, c, r)) return false;
    height = static_cast<double>(model.grid.at(c, r));
    return true;
}

// The terrain height of the cell that holds (x, y); 0 with the message
// "Point falls outside Zmodel!" for a point outside the grid. Needs a loaded model.
double ZmodelHeight(const TerrainModel& model, double x, double y, UserInterface& ui);

}  // namespace kuvo3
