#include "common/radix_sort.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kuvo3 {
namespace {

// Below this many items an insertion sort beats the passes' fixed cost.
constexpr std::size_t kInsertionSortLimit = 48;

// Sorts `items` by key_of(item), a 32-bit key, keeping the order of equal keys.
template <class T, class KeyOf>
void RadixSort(std::vector<T>& items, std::vector<T>& spare, KeyOf key_of) {
    const std::size_t n = items.size();
    if (n <= kInsertionSortLimit) {
        for (std::size_t k = 1; k < n; ++k) {
            const T item = items[k];
            std::size_t j = k;
            for (; j > 0 && key_of(items[j - 1]) > key_of(item); --j) items[j] = items[j - 1];
            items[j] = item;
        }
        return;
    }
    // Every byte's counts in one pass over the items.
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    for (const T item : items) {
        const std::uint32_t key = key_of(item);
        ++counts[0][key & 0xFFU];
        ++counts[1][(key >> 8) & 0xFFU];
        ++counts[2][(key >> 16) & 0xFFU];
        ++counts[3][key >> 24];
    }
    spare.resize(n);
    for (unsigned pass = 0; pass < 4; ++pass) {
        auto& count = counts[pass];
        const unsigned shift = 8 * pass;
        // A byte that all keys share leaves the order as it is.
        if (count[(key_of(items[0]) >> shift) & 0xFFU] == n) continue;
        std::uint32_t offset = 0;
        for (std::uint32_t& c : count) {
            const std::uint32_t here = c;
            c = offset;
            offset += here;
        }
        for (const T item : items) spare[count[(key_of(item) >> shift) & 0xFFU]++] = item;
        items.swap(spare);
    }
}

}  // namespace

void SortByHigh32(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& spare) {
    RadixSort(items, spare, [](std::uint64_t item) { return static_cast<std::uint32_t>(item >> 32); });
}

void SortKeys(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& spare) {
    RadixSort(keys, spare, [](std::uint32_t key) { return key; });
}

}  // namespace kuvo3
