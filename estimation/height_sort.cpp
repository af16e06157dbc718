#include "estimation/height_sort.h"

#include <bit>

#include "common/radix_sort.h"
#include "estimation/heapsort.h"

namespace kuvo3 {
namespace {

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

void RadixSortPositions(std::span<const float> values, std::span<std::int32_t> idx, HeightSortScratch& scratch) {
    const std::size_t n = values.size();
    // Each item: the key in the upper half, the 1-based position in the lower half.
    std::vector<std::uint64_t>& items = scratch.items;
    items.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        items[k] = (std::uint64_t{OrderKey(values[k])} << 32) | static_cast<std::uint64_t>(k + 1);
    }
    SortByHigh32(items, scratch.spare);
    for (std::size_t k = 0; k < n; ++k) idx[k] = static_cast<std::int32_t>(items[k] & 0xFFFFFFFFU);
}

void SortHeights(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui) {
    HeightSortScratch scratch;
    SortHeights(n, values, idx, ui, scratch);
}

void SortHeights(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui,
                 HeightSortScratch& scratch) {
    // The radix sort covers the sizes where Heapsort can meet no failed check.
    constexpr std::int32_t kLargest = (1 << 30) - 1;
    const bool in_bounds = n >= 2 && n <= kLargest && static_cast<std::size_t>(n) <= values.size() &&
                           static_cast<std::size_t>(n) <= idx.size();
    const auto used = in_bounds ? values.first(static_cast<std::size_t>(n)) : std::span<const float>{};
    if (!in_bounds || !RadixSortable(used)) {
        Heapsort(n, values, idx, ui);
        return;
    }
    RadixSortPositions(used, idx.first(static_cast<std::size_t>(n)), scratch);
}

}  // namespace kuvo3
