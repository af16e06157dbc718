#include "common/radix_sort.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kuvo3 {
namespace {

// Below this many items an insertion sort beats the passes' fixed cost.
constexpr std::size_t kInsertionSortLimit = 48;

}  // namespace

void SortByHigh32(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& spare) {
    const std::size_t n = items.size();
    if (n <= kInsertionSortLimit) {
        for (std::size_t k = 1; k < n; ++k) {
            const std::uint64_t item = items[k];
            std::size_t j = k;
            for (; j > 0 && (items[j - 1] >> 32) > (item >> 32); --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    // Every byte's counts in one pass over the items.
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    for (const std::uint64_t item : items) {
        const auto key = static_cast<std::uint32_t>(item >> 32);
        ++counts[0][key & 0xFFU];
        ++counts[1][(key >> 8) & 0xFFU];
        ++counts[2][(key >> 16) & 0xFFU];
        ++counts[3][key >> 24];
    }
    spare.resize(n);
    for (unsigned pass = 0; pass < 4; ++pass) {
        auto& count = counts[pass];
        const unsigned shift = 32 + 8 * pass;
        // A byte that all keys share leaves the order as it is.
        if (count[(items[0] >> shift) & 0xFFU] == n) continue;
        std::uint32_t offset = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = offset;
            offset += here;
        }
        for (const std::uint64_t item : items) spare[count[(item >> shift) & 0xFFU]++] = item;
        items.swap(spare);
    }
}

}  // namespace kuvo3
