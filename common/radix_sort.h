#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kuvo3 {
namespace radix_detail {

// Below this many items an insertion sort beats the passes' fixed cost.
inline constexpr std::size_t kInsertionSortLimit = 48;
// The widest digit: a pass's counts (2^11 of them) stay in the core's own cache.
inline constexpr int kWidestDigit = 11;
inline constexpr int kMostPasses = 3;  // 32 bits of 11, 11 and 10

// Sorts `items` by key_of(item), a 32-bit key, keeping the order of equal keys, and hands
// every item once to out(rank, item), the sorted sequence's item of that rank (0-based),
// in no given order of ranks: out may write `spare` (sized for the items), never `items`.
// Least significant digit first, on the keys less the least of them, in as few digits of
// at most 11 bits as their range needs (heights of one plot span about 25 bits: three
// passes, not four of bytes); a digit all keys share is skipped.
template <class T, class KeyOf, class Out>
void RadixSort(std::vector<T>& items, std::vector<T>& spare, KeyOf key_of, Out out) {
    const std::size_t n = items.size();
    if (n <= kInsertionSortLimit) {
        for (std::size_t k = 1; k < n; ++k) {
            const T item = items[k];
            std::size_t j = k;
            for (; j > 0 && key_of(items[j - 1]) > key_of(item); --j) items[j] = items[j - 1];
            items[j] = item;
        }
        for (std::size_t k = 0; k < n; ++k) out(k, items[k]);
        return;
    }
    std::uint32_t low = UINT32_MAX;
    std::uint32_t high = 0;
    for (const T item : items) {
        low = std::min(low, key_of(item));
        high = std::max(high, key_of(item));
    }
    const auto bits = static_cast<int>(std::bit_width(high - low));
    const int passes = (bits + kWidestDigit - 1) / kWidestDigit;
    const int width = passes == 0 ? 0 : (bits + passes - 1) / passes;
    const std::uint32_t mask = (std::uint32_t{1} << width) - 1;
    const std::size_t digits = std::size_t{1} << width;
    std::array<std::array<std::uint32_t, std::size_t{1} << kWidestDigit>, kMostPasses> counts;
    for (int p = 0; p < passes; ++p) std::fill_n(counts[static_cast<std::size_t>(p)].begin(), digits, 0U);
    // Every digit's counts in one pass over the items.
    const auto digit = [&](const T item, int pass) {
        return ((key_of(item) - low) >> (pass * width)) & mask;
    };
    if (passes == 3) {
        for (const T item : items) {
            ++counts[0][digit(item, 0)];
            ++counts[1][digit(item, 1)];
            ++counts[2][digit(item, 2)];
        }
    } else if (passes == 2) {
        for (const T item : items) {
            ++counts[0][digit(item, 0)];
            ++counts[1][digit(item, 1)];
        }
    } else if (passes == 1) {
        for (const T item : items) ++counts[0][digit(item, 0)];
    }
    int last = -1;  // the last pass that moves the items
    for (int p = 0; p < passes; ++p) {
        if (counts[static_cast<std::size_t>(p)][digit(items[0], p)] != n) last = p;
    }
    spare.resize(n);
    for (int p = 0; p <= last; ++p) {
        auto& count = counts[static_cast<std::size_t>(p)];
        if (count[digit(items[0], p)] == n) continue;
        std::uint32_t offset = 0;
        for (std::size_t d = 0; d < digits; ++d) {
            const std::uint32_t here = count[d];
            count[d] = offset;
            offset += here;
        }
        if (p == last) {
            // The last pass hands each item on at its place.
            for (const T item : items) out(count[digit(item, p)]++, item);
            return;
        }
        for (const T item : items) spare[count[digit(item, p)]++] = item;
        items.swap(spare);
    }
    for (std::size_t k = 0; k < n; ++k) out(k, items[k]);
}

}  // namespace radix_detail

// radix_detail::RadixSort: sorts `items` by key_of(item) and hands each sorted item to
// out(rank, item); `spare` is working memory, sized for the items.
template <class T, class KeyOf, class Out>
void RadixSortInto(std::vector<T>& items, std::vector<T>& spare, KeyOf key_of, Out out) {
    spare.resize(items.size());
    radix_detail::RadixSort(items, spare, key_of, out);
}

// Sorts `items` by their upper 32 bits, keeping the order of items whose upper halves are
// equal. `spare` is working memory, reused between calls.
void SortByHigh32(std::vector<std::uint64_t>& items, std::vector<std::uint64_t>& spare);

// Sorts `keys` in ascending order, the same way.
void SortKeys(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& spare);

}  // namespace kuvo3
