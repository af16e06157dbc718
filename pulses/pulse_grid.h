#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/large_vector.h"

namespace kuvo3 {

// A coarse grid over a tile's echo positions: every pulse is listed in the cell of its
// last echo and, when it differs, in the cell of its first echo, in record order within
// a cell (a counting sort). Positions that are not finite are in no cell: they can lie
// inside no circle.
class PulseGrid {
public:
    // Indexes the pulses whose echo positions the four columns hold (equal lengths).
    static PulseGrid Build(std::span<const double> first_x, std::span<const double> first_y,
                           std::span<const double> last_x, std::span<const double> last_y);
    // The same, reusing the room of `storage` (a grid no longer needed) where it suffices.
    static PulseGrid Build(std::span<const double> first_x, std::span<const double> first_y,
                           std::span<const double> last_x, std::span<const double> last_y, PulseGrid storage);

    // Back to a grid never built, keeping the room of its lists.
    void Clear();

    // Calls visit(record) for every pulse listed in a cell that meets the square of
    // half-side `reach` about (x, y). A pulse may be visited twice; the order is by cell.
    template <class Visit>
    void ForEachNear(double x, double y, double reach, Visit&& visit) const;

    // False for a grid that was never built: then every pulse has to be tested.
    bool built() const { return built_; }
    bool empty() const { return records_.empty(); }
    std::size_t memory_bytes() const {
        return records_.capacity() * sizeof(std::uint32_t) + cell_start_.capacity() * sizeof(std::uint32_t);
    }

private:
    // The cell range [first, last] along one axis that meets [low, high]; false when none.
    bool CellRange(double low, double high, double origin, std::int32_t cells, std::int32_t& first,
                   std::int32_t& last) const;

    bool built_ = false;
    double x0_ = 0;
    double y0_ = 0;
    double cell_ = 1;
    double inverse_cell_ = 1;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::vector<std::uint32_t> cell_start_;  // columns_ * rows_ + 1 offsets into records_
    LargeVector<std::uint32_t> records_;     // record indices, cell by cell
};

template <class Visit>
void PulseGrid::ForEachNear(double x, double y, double reach, Visit&& visit) const {
    std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (records_.empty() || !CellRange(x - reach, x + reach, x0_, columns_, c0, c1) ||
        !CellRange(y - reach, y + reach, y0_, rows_, r0, r1)) {
        return;
    }
    for (std::int32_t r = r0; r <= r1; ++r) {
        const std::size_t row = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_);
        const std::uint32_t begin = cell_start_[row + static_cast<std::size_t>(c0)];
        const std::uint32_t end = cell_start_[row + static_cast<std::size_t>(c1) + 1];
        for (std::uint32_t k = begin; k < end; ++k) visit(records_[k]);
    }
}

}  // namespace kuvo3
