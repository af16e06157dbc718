#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/large_vector.h"

namespace kuvo3 {

// The working memory of building grids, kept from one build to the next: fresh memory is
// costly to get from the system.
struct PulseGridScratch {
    LargeVector<std::uint32_t> cell_of_echo;  // two per pulse: the cells of its last and first echo
    LargeVector<std::uint32_t> position_of;   // per record, its position in the cell order
    std::vector<std::uint32_t> count;         // per cell, then the next position to fill
};

// A coarse grid over a tile's pulses, which it lays out in cell order: Rebuild gives the
// order in which the pulses' columns are to be kept (by the cell of the last echo, record
// order within a cell; pulses whose last echo is not finite last), so that a query reads
// each row of cells it meets as one run of positions. A pulse whose first echo lies in
// another cell is listed there too. Positions that are not finite are in no cell: they can
// lie inside no circle.
class PulseGrid {
public:
    // Indexes the pulses whose echo positions the four columns hold (equal lengths, record
    // order) into this grid, which keeps the memory of its cells, with the working memory
    // of `scratch`. `order` receives, for each position of the cell order, the record it
    // holds.
    void Rebuild(std::span<const double> first_x, std::span<const double> first_y, std::span<const double> last_x,
                 std::span<const double> last_y, LargeVector<std::uint32_t>& order, PulseGridScratch& scratch);

    // Back to a grid never built.
    void Clear();

    // Calls visit(position) for every position (in the cell order) listed in a cell that
    // meets the circle of radius `reach` about (x, y), and perhaps a few more; `reach`
    // should allow a margin over the distance that counts, for the rounding of cell edges.
    // A position may be visited twice.
    template <class Visit>
    void ForEachNear(double x, double y, double reach, Visit&& visit) const;

    // The same, with the positions of each row of cells handed as one run:
    // visit_run(from, to) for the positions [from, to), visit(position) for the others.
    template <class VisitRun, class Visit>
    void ForEachNearInRuns(double x, double y, double reach, VisitRun&& visit_run, Visit&& visit) const;

    // False for a grid that was never built: then every pulse has to be tested.
    bool built() const { return built_; }
    std::size_t memory_bytes() const {
        return (cell_start_.capacity() + first_start_.capacity() + first_listed_.capacity()) * sizeof(std::uint32_t);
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
    std::vector<std::uint32_t> cell_start_;   // columns_ * rows_ + 1: the positions whose last echo lies in each cell
    std::vector<std::uint32_t> first_start_;  // columns_ * rows_ + 1 offsets into first_listed_
    LargeVector<std::uint32_t> first_listed_;  // positions whose first echo lies in the cell (and the last not)
};

template <class Visit>
void PulseGrid::ForEachNear(double x, double y, double reach, Visit&& visit) const {
    ForEachNearInRuns(
        x, y, reach,
        [&visit](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t k = from; k < to; ++k) visit(k);
        },
        visit);
}

template <class VisitRun, class Visit>
void PulseGrid::ForEachNearInRuns(double x, double y, double reach, VisitRun&& visit_run, Visit&& visit) const {
    std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!built_ || cell_start_.empty() || !CellRange(x - reach, x + reach, x0_, columns_, c0, c1) ||
        !CellRange(y - reach, y + reach, y0_, rows_, r0, r1)) {
        return;
    }
    const double reach_squared = reach * reach;
    for (std::int32_t r = r0; r <= r1; ++r) {
        // The row's cells that meet the circle: those within the half-width of its chord
        // at the row's edge nearest the centre.
        const double south = y0_ + static_cast<double>(r) * cell_;
        const double north = south + cell_;
        const double dy = y < south ? south - y : (y > north ? y - north : 0.0);
        const double half_width = std::sqrt(std::max(reach_squared - dy * dy, 0.0));
        if (!CellRange(x - half_width, x + half_width, x0_, columns_, c0, c1)) continue;
        const std::size_t row = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_);
        const std::size_t from = row + static_cast<std::size_t>(c0);
        const std::size_t to = row + static_cast<std::size_t>(c1) + 1;
        // The cells of a row hold consecutive positions.
        visit_run(cell_start_[from], cell_start_[to]);
        for (std::uint32_t k = first_start_[from]; k < first_start_[to]; ++k) visit(first_listed_[k]);
    }
}

}  // namespace kuvo3
