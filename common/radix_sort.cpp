/*
 * Sorts integer vectors by letting RadixSortInto write each ranked item into spare, then swapping
 * the buffers.
 */
#include "common/radix_sort.h"

namespace kuvo3 {

void SortByHigh32(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& spare) {
    // The capture is by reference because the passes swap both vectors' buffers midway.
    RadixSortInto(items, spare, [](std::uint64_t item) { return static_cast<std::uint32_t>(item >> 32); },
                  [&spare](std::size_t k, std::uint64_t item) { spare[k] = item; });
    items.swap(spare);
}

void SortKeys(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& spare) {
    RadixSortInto(keys, spare, [](std::uint32_t key) { return key; },
                  [&spare](std::size_t k, std::uint32_t key) { spare[k] = key; });
    keys.swap(spare);
}

}  // namespace kuvo3
