#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/user_interface.h"
#include "pulses/plot_heights.h"

namespace kuvo3 {

// Orders idx (1-based positions, as Heapsort does) so that the values read through it are
// exactly the sequence Heapsort gives, usually much faster. When every value is a number
// other than -0 the ascending sequence is unique bit for bit, so a radix sort of the
// values' bit patterns gives it; otherwise (a NaN, whose place only the heap's moves
// decide, or a -0 beside +0) and wherever Heapsort would check its steps, Heapsort itself
// runs, with its message. Ties may come out with their positions in another order, which
// changes no value read through idx.
void SortHeights(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui);

// The working memory of the radix sort, kept from call to call by a caller that sorts
// many samples (a map's pixels), so that no call asks the system for fresh memory.
struct HeightSortScratch {
    std::vector<std::uint64_t> items;
    std::vector<std::uint64_t> spare;
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> spare_keys;
    std::vector<std::uint32_t> last_keys;  // a second sample's keys, made beside the first's
};

// SortHeights with the radix sort's working memory in `scratch`.
void SortHeights(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui,
                 HeightSortScratch& scratch);

// For a reader of the sorted sample that needs only the heights above `threshold`: those
// of values[0, n) in ascending order into `above` (what SortHeights' order reads from the
// first rank above `threshold` on), and how many lie at or below it. Nothing where
// SortHeights (with an order array of n) would run Heapsort: a NaN or a -0 among them, or
// the sizes where Heapsort checks its steps; `above` is then left as it was.
std::optional<std::size_t> RadixSortAbove(std::int32_t n, std::span<const float> values, double threshold,
                                          std::vector<float>& above, HeightSortScratch& scratch);

// A key whose unsigned order is the heights' order, for heights other than NaN and -0.
inline std::uint32_t HeightKey(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint32_t>(std::bit_cast<std::int32_t>(bits) >> 31);  // all ones if negative
    return bits ^ (sign | 0x80000000U);
}

// Whether RadixSortAbove sorts a sample of n heights without NaN and -0 (Heapsort runs
// for the others: the sizes where it checks its steps).
bool RadixSortsSize(std::int32_t n);

// RadixSortAbove's sort for a caller that made the keys itself: `keys` holds HeightKey
// of the heights above the threshold of a sample that RadixSortAbove would sort, in any
// order; into `above` they go as heights in ascending order. `keys` is used up.
void SortHeightKeys(std::vector<std::uint32_t>& keys, std::vector<float>& above, HeightSortScratch& scratch);

// The radix sort alone, for values that hold no NaN and no -0: idx[k] = 1-based position
// of the k-th smallest of values[0 .. n). `scratch` is working memory, reused across calls.
void RadixSortPositions(std::span<const float> values, std::span<std::int32_t> idx, HeightSortScratch& scratch);

// Whether the radix sort gives Heapsort's values for these: no NaN and no -0 among them.
bool RadixSortable(std::span<const float> values);

}  // namespace kuvo3
