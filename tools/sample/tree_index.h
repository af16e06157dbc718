#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample/forest_model.h"

namespace kuvo3::sample {

// A grid of square cells, each listing the trees whose crown reaches into it.
struct TreeIndex {
    double west = 0;
    double south = 0;
    double cell = 4.0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint32_t> starts;  // per cell, into `trees`; one extra at the end
    std::vector<std::uint32_t> trees;   // tree numbers, cell by cell
};

TreeIndex BuildTreeIndex(const std::vector<Tree>& trees);

// Replaces `found` by the numbers of the trees whose crown may reach the box
// [x0, x1] x [y0, y1], each once, in ascending order.
void TreesNear(const TreeIndex& index, double x0, double y0, double x1, double y1, std::vector<std::uint32_t>& found);

}  // namespace kuvo3::sample
