#include "estimation/height_sort.h"

#include <bit>
#include <optional>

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

namespace {

// The values of [0, n) for the radix sort, or nothing where Heapsort runs: the sizes where
// it can meet a failed check, and the values holding a NaN or a -0.
std::optional<std::span<const float>> RadixSorted(std::int32_t n, std::span<const float> values,
                                                  std::span<std::int32_t> idx) {
    constexpr std::int32_t kLargest = (1 << 30) - 1;
    const bool in_bounds = n >= 2 && n <= kLargest && static_cast<std::size_t>(n) <= values.size() &&
                           static_cast<std::size_t>(n) <= idx.size();
    if (!in_bounds) return std::nullopt;
    const auto used = values.first(static_cast<std::size_t>(n));
    if (!RadixSortable(used)) return std::nullopt;
    return used;
}

}  // namespace

void SortHeights(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui,
                 HeightSortScratch& scratch) {
    const auto used = RadixSorted(n, values, idx);
    if (!used) {
        Heapsort(n, values, idx, ui);
        return;
    }
    RadixSortPositions(*used, idx.first(used->size()), scratch);
}

void SortHeightsAbove(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, double threshold,
                      UserInterface& ui, HeightSortScratch& scratch) {
    const auto used = RadixSorted(n, values, idx);
    if (!used) {
        Heapsort(n, values, idx, ui);
        return;
    }
    // Without a branch on the height (ground and crown heights alternate): each position
    // is written to both lists, and the list it belongs to keeps it.
    const std::size_t count = used->size();
    std::vector<std::uint64_t>& items = scratch.items;
    items.resize(count);
    std::size_t low = 0;
    std::size_t high = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const float value = (*used)[k];
        const bool above = static_cast<double>(value) > threshold;
        idx[low] = static_cast<std::int32_t>(k + 1);
        items[high] = (std::uint64_t{OrderKey(value)} << 32) | static_cast<std::uint64_t>(k + 1);
        low += above ? 0 : 1;
        high += above ? 1 : 0;
    }
    items.resize(high);
    SortByHigh32(items, scratch.spare);
    for (std::size_t k = 0; k < high; ++k) idx[low + k] = static_cast<std::int32_t>(items[k] & 0xFFFFFFFFU);
}

}  // namespace kuvo3
