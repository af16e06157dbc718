#pragma once

#include <cstdint>
#include <vector>

namespace kuvo3 {

// Sorts `items` by their upper 32 bits, keeping the order of items whose upper halves are
// equal (a least-significant-byte-first radix sort that skips a byte all items share;
// an insertion sort for a few items). `spare` is working memory, reused between calls.
void SortByHigh32(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& spare);

// Sorts `keys` in ascending order, the same way.
void SortKeys(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& spare);

}  // namespace kuvo3
