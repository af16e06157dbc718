#include "pulses/pulse_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kuvo3 {
namespace {

// The cell edge in metres, and the most cells along one axis (a tile whose positions
// spread wider gets wider cells).
constexpr double kCellSize = 4.0;
constexpr double kMaxCellsPerAxis = 1024.0;
// Below this many pulses a single cell serves as well as a grid.
constexpr std::size_t kSmallTile = 256;

constexpr std::uint32_t kNoCell = UINT32_MAX;

bool Finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

bool PulseGrid::CellRange(double low, double high, double origin, std::int32_t cells, std::int32_t& first,
                          std::int32_t& last) const {
    const double from = std::floor((low - origin) * inverse_cell_);
    const double to = std::floor((high - origin) * inverse_cell_);
    if (!(from <= to) || to < 0.0 || from > static_cast<double>(cells - 1)) return false;
    first = from < 0.0 ? 0 : static_cast<std::int32_t>(from);
    last = to > static_cast<double>(cells - 1) ? cells - 1 : static_cast<std::int32_t>(to);
    return true;
}

void PulseGrid::Clear() {
    built_ = false;
    x0_ = 0;
    y0_ = 0;
    cell_ = 1;
    inverse_cell_ = 1;
    columns_ = 0;
    rows_ = 0;
    cell_start_.clear();
    first_start_.clear();
    first_listed_.clear();
}

void PulseGrid::Rebuild(std::span<const double> first_x, std::span<const double> first_y,
                        std::span<const double> last_x, std::span<const double> last_y,
                        LargeVector<std::uint32_t>& order, PulseGridScratch& scratch) {
    Clear();
    PulseGrid& grid = *this;
    grid.built_ = true;
    const std::size_t n = last_x.size();
    order.resize(n);
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    const auto extend = [&](double x, double y) {
        if (!Finite(x, y)) return;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    };
    for (std::size_t i = 0; i < n; ++i) {
        extend(first_x[i], first_y[i]);
        extend(last_x[i], last_y[i]);
    }
    if (!(min_x <= max_x)) {  // no finite position at all: record order, no cells
        for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
        return;
    }

    grid.x0_ = min_x;
    grid.y0_ = min_y;
    const double extent = std::max(max_x - min_x, max_y - min_y);
    grid.cell_ = n < kSmallTile ? std::max(extent, 1.0) * 2.0 : std::max(kCellSize, extent / kMaxCellsPerAxis);
    if (!std::isfinite(grid.cell_)) grid.cell_ = std::numeric_limits<double>::max();
    const auto cells_along = [&](double span) {
        const double cells = std::floor(span * (1.0 / grid.cell_)) + 1.0;
        return static_cast<std::int32_t>(std::min(std::max(cells, 1.0), kMaxCellsPerAxis + 1.0));
    };
    grid.columns_ = cells_along(max_x - min_x);
    grid.rows_ = cells_along(max_y - min_y);

    // Cells by multiplying with the inverse edge: the same monotonic mapping for building
    // and for querying, which is all the grid needs.
    grid.inverse_cell_ = 1.0 / grid.cell_;
    const auto cell_of = [&](double x, double y) -> std::uint32_t {
        if (!Finite(x, y)) return kNoCell;
        const double c = std::min((x - grid.x0_) * grid.inverse_cell_, static_cast<double>(grid.columns_ - 1));
        const double r = std::min((y - grid.y0_) * grid.inverse_cell_, static_cast<double>(grid.rows_ - 1));
        // Both lie at or above 0 (the box's corner is the origin): truncation is the floor.
        return static_cast<std::uint32_t>(std::max(r, 0.0)) * static_cast<std::uint32_t>(grid.columns_) +
               static_cast<std::uint32_t>(std::max(c, 0.0));
    };

    // Counting sorts: the positions by the cell of the last echo (pulses without one after
    // every cell), then the first echoes that lie in another cell.
    const std::size_t cells = static_cast<std::size_t>(grid.columns_) * static_cast<std::size_t>(grid.rows_);
    LargeVector<std::uint32_t>& cell_of_echo = scratch.cell_of_echo;
    cell_of_echo.resize(2 * n);
    std::vector<std::uint32_t>& last_count = scratch.count;
    last_count.assign(cells + 2, 0);
    grid.first_start_.assign(cells + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t last = cell_of(last_x[i], last_y[i]);
        // A first echo that stands on the last echo's position shares its cell.
        std::uint32_t first =
            first_x[i] == last_x[i] && first_y[i] == last_y[i] ? kNoCell : cell_of(first_x[i], first_y[i]);
        if (first == last) first = kNoCell;
        cell_of_echo[2 * i] = last;
        cell_of_echo[2 * i + 1] = first;
        ++last_count[(last == kNoCell ? cells : last) + 1];
        if (first != kNoCell) ++grid.first_start_[first + 1];
    }
    for (std::size_t c = 0; c <= cells; ++c) last_count[c + 1] += last_count[c];
    for (std::size_t c = 0; c < cells; ++c) grid.first_start_[c + 1] += grid.first_start_[c];
    grid.cell_start_.assign(last_count.begin(), last_count.begin() + static_cast<std::ptrdiff_t>(cells) + 1);
    // From here on the counts are the next position to fill in each cell.
    std::vector<std::uint32_t>& next = last_count;
    LargeVector<std::uint32_t>& position_of = scratch.position_of;
    position_of.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t last = cell_of_echo[2 * i];
        const std::uint32_t at = next[last == kNoCell ? cells : last]++;
        order[at] = static_cast<std::uint32_t>(i);
        position_of[i] = at;
    }
    grid.first_listed_.resize(grid.first_start_[cells]);
    std::vector<std::uint32_t>& next_first = last_count;
    next_first.assign(grid.first_start_.begin(), grid.first_start_.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t first = cell_of_echo[2 * i + 1];
        if (first != kNoCell) grid.first_listed_[next_first[first]++] = position_of[i];
    }
}

}  // namespace kuvo3
