/*
 * Sorts the same arrays with SortHeights and with Heapsort and takes Heapsort's result as the
 * expected one. The broad test sends each sample through a helper that compares the values read
 * through the two orders, then checks RadixSortAbove against the upper end of Heapsort's values.
 * Two smaller tests pin which samples RadixSortable turns down, and what is written and reported
 * for counts of zero, one, below zero or beyond the arrays.
 */
#include "estimation/height_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "estimation/heapsort.h"
#include "support/recording_ui.h"

namespace kuvo3 {
namespace {

using testing::RecordingUi;

// The bit patterns of the values read through a 1-based order.
std::vector<std::uint32_t> ValuesThrough(const std::vector<float>& values, const std::vector<std::int32_t>& order) {
    std::vector<std::uint32_t> out;
    for (const std::int32_t position : order) {
        // A position outside 1 to the sample size fails the test but is then skipped, so a bad
        // order is reported without reading outside the values. The -7 that fills the order arrays
        // beforehand is such a position, which exposes a slot left unwritten.
        EXPECT_TRUE(position >= 1 && static_cast<std::size_t>(position) <= values.size());
        if (position >= 1 && static_cast<std::size_t>(position) <= values.size()) {
            out.push_back(std::bit_cast<std::uint32_t>(values[static_cast<std::size_t>(position - 1)]));
        }
    }
    return out;
}

void ExpectHeapsortsValues(const std::vector<float>& values, const std::string& what) {
    const auto n = static_cast<std::int32_t>(values.size());
    RecordingUi heap_ui;
    RecordingUi sort_ui;
    std::vector<std::int32_t> heap_order(values.size(), -7);
    std::vector<std::int32_t> sort_order(values.size(), -7);
    Heapsort(n, values, heap_order, heap_ui);
    SortHeights(n, values, sort_order, sort_ui);
    // The values are compared and not the positions, because equal heights may be placed in a
    // different order. Comparing bits tells -0 from +0 and lets a NaN match itself, which == would
    // not.
    EXPECT_EQ(ValuesThrough(values, sort_order), ValuesThrough(values, heap_order)) << what;
    EXPECT_EQ(sort_ui.Messages(), heap_ui.Messages()) << what;

    // The heights above a threshold alone (one that is a single value, compared by key,
    // and one that is not): Heapsort's values from its first rank above it on, and how
    // many lie before it; nothing where Heapsort runs.
    const std::vector<std::uint32_t> heap_values = ValuesThrough(values, heap_order);
    for (const double threshold : {2.0, 0.1}) {
        HeightSortScratch scratch;
        // The preset value shows whether the call wrote: it must survive where no result is
        // returned and be gone where one is.
        std::vector<float> above = {-7.0F};
        const std::optional<std::size_t> low = RadixSortAbove(n, values, threshold, above, scratch);
        if (!RadixSortable(values)) {
            EXPECT_FALSE(low.has_value()) << what;
            EXPECT_EQ(above, std::vector<float>{-7.0F}) << what;
            continue;
        }
        ASSERT_TRUE(low.has_value()) << what;
        std::size_t heap_low = 0;
        // The height is widened to double before it is compared, so 0.1F, which is slightly more
        // than the double 0.1, would count as above that threshold. With no height above, heap_low
        // ends at the sample size and the expected tail is empty.
        while (heap_low < heap_values.size() &&
               !(static_cast<double>(std::bit_cast<float>(heap_values[heap_low])) > threshold)) {
            ++heap_low;
        }
        EXPECT_EQ(*low, heap_low) << what << ", above " << threshold;
        std::vector<std::uint32_t> above_bits;
        for (const float v : above) above_bits.push_back(std::bit_cast<std::uint32_t>(v));
        EXPECT_EQ(above_bits, std::vector<std::uint32_t>(heap_values.begin() + static_cast<std::ptrdiff_t>(heap_low),
                                                         heap_values.end()))
            << what << ", above " << threshold;
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();

TEST(SortHeights, GivesHeapsortsValuesOnEveryKindOfSample) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> height(-5.0F, 40.0F);
    // Samples on both sides of the insertion sort's limit and of a byte of the key.
    for (const std::size_t size : {std::size_t{2}, std::size_t{3}, std::size_t{47}, std::size_t{48},
                                   std::size_t{49}, std::size_t{300}, std::size_t{5000}}) {
        std::vector<float> plain(size);
        for (float& v : plain) v = height(random);
        ExpectHeapsortsValues(plain, "random heights, " + std::to_string(size));

        std::vector<float> ties(size);
        // The values cycle through -1, -0.5, 0, 0.5 and 1, so none lies above 2.0 and that
        // threshold gets an empty result, while 0.1 cuts between tied groups.
        for (std::size_t k = 0; k < size; ++k) ties[k] = static_cast<float>(k % 5) * 0.5F - 1.0F;
        ExpectHeapsortsValues(ties, "ties, " + std::to_string(size));

        // Keys spanning few bits (one or two digits of the radix sort), and none.
        std::vector<float> narrow(size);
        for (float& v : narrow) v = 16.0F + height(random) / 64.0F;
        ExpectHeapsortsValues(narrow, "heights within a metre, " + std::to_string(size));
        ExpectHeapsortsValues(std::vector<float>(size, 12.25F), "one height, " + std::to_string(size));

        std::vector<float> special = plain;
        const float kinds[] = {0.0F, -0.0F, kDenormal, -kDenormal, kInf, -kInf, std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::lowest(), kNaN};
        // Every third height is replaced, so all nine kinds appear once a sample has 25 heights;
        // samples of 2 and 3 get only the +0.
        for (std::size_t k = 0; k < size; k += 3) special[k] = kinds[(k / 3) % std::size(kinds)];
        ExpectHeapsortsValues(special, "zeros of both signs, denormals, infinities and NaN, " + std::to_string(size));

        std::vector<float> signed_zeros(size);
        for (std::size_t k = 0; k < size; ++k) signed_zeros[k] = k % 2 == 0 ? 0.0F : -0.0F;
        ExpectHeapsortsValues(signed_zeros, "zeros of both signs, " + std::to_string(size));

        std::vector<float> no_nan = special;
        for (float& v : no_nan) {
            // Only a NaN differs from itself. The -0 is found by its bits, 0x80000000, since ==
            // takes it for +0 and would replace both.
            if (v != v || std::bit_cast<std::uint32_t>(v) == 0x80000000U) v = 1.5F;
        }
        ExpectHeapsortsValues(no_nan, "denormals and infinities, " + std::to_string(size));
        EXPECT_TRUE(RadixSortable(no_nan));
    }
}

TEST(SortHeights, LeavesSamplesWithANaNOrANegativeZeroToHeapsort) {
    EXPECT_TRUE(RadixSortable(std::vector<float>{0.0F, kDenormal, -kInf, kInf, -1.0F}));
    EXPECT_FALSE(RadixSortable(std::vector<float>{1.0F, kNaN}));
    EXPECT_FALSE(RadixSortable(std::vector<float>{1.0F, -kNaN}));
    EXPECT_FALSE(RadixSortable(std::vector<float>{-0.0F, 2.0F}));
}

TEST(SortHeights, KeepsHeapsortsMessageAndEmptyCases) {
    // More positions asked for than the arrays hold: Heapsort's check and its message.
    const std::vector<float> values = {3.0F, 1.0F, 2.0F};
    for (const std::int32_t n : {0, 1, 4, -1}) {
        std::vector<std::int32_t> heap_order(3, -7);
        std::vector<std::int32_t> sort_order(3, -7);
        RecordingUi heap_ui;
        RecordingUi sort_ui;
        Heapsort(n, values, heap_order, heap_ui);
        SortHeights(n, values, sort_order, sort_ui);
        // Here the positions themselves must agree, including each -7 that Heapsort leaves in
        // place.
        EXPECT_EQ(sort_order, heap_order) << "n = " << n;
        EXPECT_EQ(sort_ui.Messages(), heap_ui.Messages()) << "n = " << n;
    }
}

}  // namespace
}  // namespace kuvo3
