#include "estimation/height_sort.h"

#include <array>
#include <bit>
#include <cstring>

#include "estimation/heapsort.h"

namespace kuvo3 {
namespace {

// Below this many values an insertion sort beats the passes' fixed cost.
constexpr std::size_t kInsertionSortLimit = 48;

// A key whose unsigned order is the values' order: negative values have every bit
// flipped, the others only their sign bit (-0 would sort before +0, hence its exclusion).
std::uint32_t OrderKey(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t mask = (bits >> 31) != 0 ? 0xFFFFFFFFU : 0x80000000U;
    return bits ^ mask;
}

}  // namespace

bool RadixSortable(std::span<const float> values) {
    bool sortable = true;
    for (const float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        // NaN: exponent all ones and a fraction; -0: the sign bit alone.
        const bool nan = (bits & 0x7FFFFFFFU) > 0x7F800000U;
        sortable &= !nan & (bits != 0x80000000U);
    }
    return sortable;
}

void RadixSortPositions(std::span<const float> values, std::span<std::int32_t> idx,
                        std::vector<std::uint64_t>& scratch) {
    const std::size_t n = values.size();
    // Each item: the key in the high half, the 1-based position in the low half.
    scratch.resize(2 * n);
    std::uint64_t* items = scratch.data();
    std::uint64_t* spare = scratch.data() + n;
    for (std::size_t k = 0; k < n; ++k) {
        items[k] = (std::uint64_t{OrderKey(values[k])} << 32) | static_cast<std::uint64_t>(k + 1);
    }
    if (n <= kInsertionSortLimit) {
        for (std::size_t k = 1; k < n; ++k) {
            const std::uint64_t item = items[k];
            std::size_t j = k;
            for (; j > 0 && items[j - 1] > item; --j) items[j] = items[j - 1];
            items[j] = item;
        }
    } else {
        // Least significant byte of the key first; every count in one pass over the items.
        std::array<std::array<std::uint32_t, 256>, 4> counts{};
        for (std::size_t k = 0; k < n; ++k) {
            const auto key = static_cast<std::uint32_t>(items[k] >> 32);
            ++counts[0][key & 0xFFU];
            ++counts[1][(key >> 8) & 0xFFU];
            ++counts[2][(key >> 16) & 0xFFU];
            ++counts[3][key >> 24];
        }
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
            for (std::size_t k = 0; k < n; ++k) spare[count[(items[k] >> shift) & 0xFFU]++] = items[k];
            std::swap(items, spare);
        }
    }
    for (std::size_t k = 0; k < n; ++k) idx[k] = static_cast<std::int32_t>(items[k] & 0xFFFFFFFFU);
}

void SortHeights(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui) {
    // The radix sort covers the sizes where Heapsort can meet no failed check.
    constexpr std::int32_t kLargest = (1 << 30) - 1;
    const bool in_bounds = n >= 2 && n <= kLargest && static_cast<std::size_t>(n) <= values.size() &&
                           static_cast<std::size_t>(n) <= idx.size();
    const auto used = in_bounds ? values.first(static_cast<std::size_t>(n)) : std::span<const float>{};
    if (!in_bounds || !RadixSortable(used)) {
        Heapsort(n, values, idx, ui);
        return;
    }
    std::vector<std::uint64_t> scratch;
    RadixSortPositions(used, idx.first(static_cast<std::size_t>(n)), scratch);
}

}  // namespace kuvo3
