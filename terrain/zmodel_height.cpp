#include "terrain/zmodel_height.h"

#include <cstdint>

namespace kuvo3 {
namespace {

// Adding and subtracting 1.5 x 2^52 rounds any |q| < 2^51 to the nearest whole number,
// halves to even, without a library call.
constexpr double kRoundingShift = 6755399441055744.0;

// The column index: the quotient rounded half to even. False when the rounded value lies
// outside the 16-bit range -32768 ... 32767 or the quotient is not a number.
bool ColumnIndex(double quotient, std::int32_t& index) {
    if (!(quotient >= -32768.5 && quotient < 32767.5)) return false;
    index = static_cast<std::int32_t>((quotient + kRoundingShift) - kRoundingShift);
    return true;
}

// The row index: minus the floor of the quotient. False when the result lies outside the
// 16-bit range (the floor outside -32767 ... 32768) or the quotient is not a number.
bool RowIndex(double quotient, std::int32_t& index) {
    if (!(quotient >= -32767.0 && quotient < 32769.0)) return false;
    std::int32_t floor = static_cast<std::int32_t>(quotient);  // toward zero
    if (static_cast<double>(floor) > quotient) --floor;
    index = -floor;
    return true;
}

}  // namespace

double ZmodelHeight(const TerrainModel& model, double x, double y, UserInterface& ui) {
    const TerrainHeader& header = model.header;
    // Columns are centred on x_origin + c x cell_size; rows end at y_origin + r x cell_size.
    // Both indices are formed before any test.
    std::int32_t c = 0;
    std::int32_t r = 0;
    const bool c_fits = ColumnIndex((x - header.x_origin) / header.cell_size, c);
    const bool r_fits = RowIndex((header.y_origin - y) / header.cell_size, r);
    if (c_fits && r_fits && static_cast<double>(c) <= header.ncols - 1 && c >= 0 && r >= 0 &&
        static_cast<double>(r) <= header.nrows - 1) {
        return static_cast<double>(model.grid.at(c, r));
    }
    ui.ShowMessage(kOutsideZmodelMessage);
    return 0;
}

}  // namespace kuvo3
