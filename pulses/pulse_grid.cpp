#include "pulses/pulse_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuvo3 {
namespace {

// The cell edge in metres, and the most cells along one axis (a tile whose positions
// spread wider gets wider cells).
constexpr double kCellSize = 4.0;
constexpr double kMaxCellsPerAxis = 1024.0;
// Below this many pulses a single cell serves as well as a grid.
constexpr std::size_t kSmallTile = 256;

bool Finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

bool PulseGrid::CellRange(double low, double high, double origin, std::int32_t cells, std::int32_t& first,
                          std::int32_t& last) const {
    const double from = std::floor((low - origin) / cell_);
    const double to = std::floor((high - origin) / cell_);
    if (!(from <= to) || to < 0.0 || from > static_cast<double>(cells - 1)) return false;
    first = from < 0.0 ? 0 : static_cast<std::int32_t>(from);
    last = to > static_cast<double>(cells - 1) ? cells - 1 : static_cast<std::int32_t>(to);
    return true;
}

PulseGrid PulseGrid::Build(std::span<const double> first_x, std::span<const double> first_y,
                           std::span<const double> last_x, std::span<const double> last_y) {
    PulseGrid grid;
    const std::size_t n = last_x.size();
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
    if (!(min_x <= max_x)) return grid;  // no finite position at all

    grid.x0_ = min_x;
    grid.y0_ = min_y;
    const double extent = std::max(max_x - min_x, max_y - min_y);
    grid.cell_ = n < kSmallTile ? std::max(extent, 1.0) * 2.0 : std::max(kCellSize, extent / kMaxCellsPerAxis);
    if (!std::isfinite(grid.cell_)) grid.cell_ = std::numeric_limits<double>::max();
    const auto cells_along = [&](double span) {
        const double cells = std::floor(span / grid.cell_) + 1.0;
        return static_cast<std::int32_t>(std::min(std::max(cells, 1.0), kMaxCellsPerAxis + 1.0));
    };
    grid.columns_ = cells_along(max_x - min_x);
    grid.rows_ = cells_along(max_y - min_y);

    const auto cell_of = [&](double x, double y) -> std::int64_t {
        if (!Finite(x, y)) return -1;
        const double c = std::min(std::floor((x - grid.x0_) / grid.cell_), static_cast<double>(grid.columns_ - 1));
        const double r = std::min(std::floor((y - grid.y0_) / grid.cell_), static_cast<double>(grid.rows_ - 1));
        return static_cast<std::int64_t>(std::max(r, 0.0)) * grid.columns_ + static_cast<std::int64_t>(std::max(c, 0.0));
    };

    const std::size_t cells = static_cast<std::size_t>(grid.columns_) * static_cast<std::size_t>(grid.rows_);
    grid.cell_start_.assign(cells + 1, 0);
    // Counting sort: sizes, offsets, then the records in order.
    const auto for_each_listing = [&](auto&& list) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t last = cell_of(last_x[i], last_y[i]);
            const std::int64_t first = cell_of(first_x[i], first_y[i]);
            if (last >= 0) list(static_cast<std::size_t>(last), i);
            if (first >= 0 && first != last) list(static_cast<std::size_t>(first), i);
        }
    };
    for_each_listing([&](std::size_t cell, std::size_t) { ++grid.cell_start_[cell + 1]; });
    for (std::size_t c = 0; c < cells; ++c) grid.cell_start_[c + 1] += grid.cell_start_[c];
    grid.records_.resize(grid.cell_start_[cells]);
    std::vector<std::uint32_t> next(grid.cell_start_.begin(), grid.cell_start_.end() - 1);
    for_each_listing([&](std::size_t cell, std::size_t i) { grid.records_[next[cell]++] = static_cast<std::uint32_t>(i); });
    return grid;
}

}  // namespace kuvo3
