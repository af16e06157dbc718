/*
 * Finds the trees that may touch a box without testing each tree. BuildTreeIndex lays a grid over
 * the crowns and stores, cell after cell, the trees whose bounding square overlaps it; TreesNear
 * merges the lists of the cells under the box. Both use CellsOf, so they agree at cell edges. The
 * stored numbers are positions in the vector given to BuildTreeIndex and lose their meaning if
 * that vector is reordered.
 */
#include "tools/sample/tree_index.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kuvo3::sample {

namespace {

struct CellRange {
    std::int32_t c0, c1, r0, r1;
};

// A box outside the grid is pulled onto the border cells, so trees that do not reach the box can
// be returned.
CellRange CellsOf(const TreeIndex& index, double x0, double y0, double x1, double y1) {
    auto column = [&](double x) {
        return std::clamp(static_cast<std::int32_t>(std::floor((x - index.west) / index.cell)), 0, index.columns - 1);
    };
    auto row = [&](double y) {
        return std::clamp(static_cast<std::int32_t>(std::floor((y - index.south) / index.cell)), 0, index.rows - 1);
    };
    return {column(x0), column(x1), row(y0), row(y1)};
}

}  // namespace

TreeIndex BuildTreeIndex(const std::vector<Tree>& trees) {
    TreeIndex index;
    if (trees.empty()) {
        index.columns = index.rows = 1;
        index.starts.assign(2, 0);
        return index;
    }
    double west = std::numeric_limits<double>::infinity();
    double south = west;
    double east = -west;
    double north = -west;
    for (const Tree& t : trees) {
        west = std::min(west, t.x - t.crown_radius);
        south = std::min(south, t.y - t.crown_radius);
        east = std::max(east, t.x + t.crown_radius);
        north = std::max(north, t.y + t.crown_radius);
    }
    index.west = west;
    index.south = south;
    // The extra column holds the east edge: a width of 8 with cells of 4 gives 3 columns, and the
    // edge itself falls in column 2.
    index.columns = static_cast<std::int32_t>(std::floor((east - west) / index.cell)) + 1;
    index.rows = static_cast<std::int32_t>(std::floor((north - south) / index.cell)) + 1;
    const std::size_t cells = static_cast<std::size_t>(index.columns) * static_cast<std::size_t>(index.rows);

    // Two passes: count per cell, then fill.
    std::vector<std::uint32_t> counts(cells + 1, 0);
    auto for_cells = [&](const Tree& t, auto&& visit) {
        const CellRange range =
            CellsOf(index, t.x - t.crown_radius, t.y - t.crown_radius, t.x + t.crown_radius, t.y + t.crown_radius);
        for (std::int32_t r = range.r0; r <= range.r1; ++r) {
            for (std::int32_t c = range.c0; c <= range.c1; ++c) {
                visit(static_cast<std::size_t>(r) * static_cast<std::size_t>(index.columns) + static_cast<std::size_t>(c));
            }
        }
    };
    // Counting one place ahead lets the running sum turn counts into starts: cells with 2, 0 and 3
    // trees give 0, 2, 0, 3 and then 0, 2, 2, 5.
    for (const Tree& t : trees) for_cells(t, [&](std::size_t cell) { ++counts[cell + 1]; });
    for (std::size_t i = 1; i <= cells; ++i) counts[i] += counts[i - 1];
    // Copied before the fill, which moves each entry of counts forward as its cell's write
    // position.
    index.starts = counts;
    index.trees.resize(counts[cells]);
    for (std::size_t n = 0; n < trees.size(); ++n) {
        for_cells(trees[n], [&](std::size_t cell) { index.trees[counts[cell]++] = static_cast<std::uint32_t>(n); });
    }
    return index;
}

void TreesNear(const TreeIndex& index, double x0, double y0, double x1, double y1, std::vector<std::uint32_t>& found) {
    found.clear();
    if (index.trees.empty()) return;
    const CellRange range = CellsOf(index, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    bool several_cells = false;
    for (std::int32_t r = range.r0; r <= range.r1; ++r) {
        for (std::int32_t c = range.c0; c <= range.c1; ++c) {
            const std::size_t cell =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(index.columns) + static_cast<std::size_t>(c);
            if (!found.empty()) several_cells = true;
            found.insert(found.end(), index.trees.begin() + index.starts[cell], index.trees.begin() + index.starts[cell + 1]);
        }
    }
    // A crown that spans cells is listed in each, so merged lists need sorting before repeats can
    // be dropped. A single list is already ascending, as the fill takes trees in order.
    if (several_cells) {
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
}

}  // namespace kuvo3::sample
