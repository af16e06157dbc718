#include "estimation/height_sort.h"

#include <bit>
#include <optional>

#include "common/radix_sort.h"
#include "estimation/heapsort.h"

namespace kuvo3 {
namespace {

// The value whose HeightKey is `key`.
float ValueOfKey(std::uint32_t key) {
    const auto was_positive = static_cast<std::uint32_t>(std::bit_cast<std::int32_t>(key) >> 31);
    return std::bit_cast<float>(key ^ (~was_positive | 0x80000000U));
}

}  // namespace

bool RadixSortable(std::span<const float> values) {
    bool unsortable = false;
    for (const float v : values) unsortable |= UnsortableHeight(v);
    return !unsortable;
}

void RadixSortPositions(std::span<const float> values, std::span<std::int32_t> idx, HeightSortScratch& scratch) {
    const std::size_t n = values.size();
    // Each item: the key in the upper half, the 1-based position in the lower half.
    std::vector<std::uint64_t>& items = scratch.items;
    items.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        items[k] = (std::uint64_t{HeightKey(values[k])} << 32) | static_cast<std::uint64_t>(k + 1);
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
                                                  std::size_t idx_size) {
    const bool in_bounds = RadixSortsSize(n) && static_cast<std::size_t>(n) <= values.size() &&
                           static_cast<std::size_t>(n) <= idx_size;
    if (!in_bounds) return std::nullopt;
    const auto used = values.first(static_cast<std::size_t>(n));
    if (!RadixSortable(used)) return std::nullopt;
    return used;
}

}  // namespace

bool RadixSortsSize(std::int32_t n) {
    constexpr std::int32_t kLargest = (1 << 30) - 1;
    return n >= 2 && n <= kLargest;
}

void SortHeightKeys(std::vector<std::uint32_t>& keys, std::vector<float>& above, HeightSortScratch& scratch) {
    above.resize(keys.size());
    float* heights = above.data();
    RadixSortInto(keys, scratch.spare_keys, [](std::uint32_t key) { return key; },
                  [heights](std::size_t k, std::uint32_t key) { heights[k] = ValueOfKey(key); });
}

void SortHeights(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui,
                 HeightSortScratch& scratch) {
    const auto used = RadixSorted(n, values, idx.size());
    if (!used) {
        Heapsort(n, values, idx, ui);
        return;
    }
    RadixSortPositions(*used, idx.first(used->size()), scratch);
}

std::optional<std::size_t> RadixSortAbove(std::int32_t n, std::span<const float> values, double threshold,
                                          std::vector<float>& above, HeightSortScratch& scratch) {
    const auto used = RadixSorted(n, values, values.size());
    if (!used) return std::nullopt;
    // Without a branch on the height (ground and crown heights alternate): every key is
    // written, and only those above the threshold are kept. A threshold that is a single
    // value is compared by key: the keys' order is the values' order.
    const std::size_t count = used->size();
    std::vector<std::uint32_t>& keys = scratch.keys;
    keys.resize(count);
    std::size_t high = 0;
    const auto single = static_cast<float>(threshold);
    if (static_cast<double>(single) == threshold && std::bit_cast<std::uint32_t>(single) != 0x80000000U) {
        const std::uint32_t threshold_key = HeightKey(single);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint32_t key = HeightKey((*used)[k]);
            keys[high] = key;
            high += key > threshold_key ? 1 : 0;
        }
    } else {
        for (std::size_t k = 0; k < count; ++k) {
            const float value = (*used)[k];
            keys[high] = HeightKey(value);
            high += static_cast<double>(value) > threshold ? 1 : 0;
        }
    }
    keys.resize(high);
    SortHeightKeys(keys, above, scratch);
    return count - high;
}

}  // namespace kuvo3
