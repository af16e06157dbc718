#include "estimation/heapsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "support/recording_ui.h"

namespace kuvo3 {
namespace {

using testing::RecordingUi;

std::vector<std::int32_t> Sorted(const std::vector<float>& values, RecordingUi& ui) {
    std::vector<std::int32_t> idx(values.size(), -7);
    Heapsort(static_cast<std::int32_t>(values.size()), values, idx, ui);
    return idx;
}

// The same sift steps, started from the plain whole part of n / 2 plus one. Both starts
// must give the same order: the extra pass of the rounded start moves nothing.
std::vector<std::int32_t> ReferenceOrder(const std::vector<float>& values) {
    const auto n = static_cast<std::int32_t>(values.size());
    std::vector<std::int32_t> idx(values.size() + 1);  // position 0 unused
    auto val = [&](std::int32_t position) { return values[static_cast<std::size_t>(position - 1)]; };
    auto at = [&](std::int32_t position) -> std::int32_t& { return idx[static_cast<std::size_t>(position)]; };
    for (std::int32_t k = 1; k <= n; ++k) at(k) = k;
    std::int32_t l = n / 2 + 1;
    std::int32_t e = n;
    for (;;) {
        std::int32_t t = 0;
        float v = 0;
        if (l > 1) {
            --l;
            t = at(l);
            v = val(t);
        } else {
            t = at(e);
            v = val(t);
            at(e) = at(1);
            --e;
            if (e == 1) {
                at(1) = t;
                break;
            }
        }
        std::int32_t i = l;
        std::int32_t j = 2 * l;
        while (j <= e) {
            if (j < e && val(at(j)) < val(at(j + 1))) ++j;
            if (v < val(at(j))) {
                at(i) = at(j);
                i = j;
                j *= 2;
            } else {
                j = e + 1;
            }
        }
        at(i) = t;
    }
    return std::vector<std::int32_t>(idx.begin() + 1, idx.end());
}

struct SortCase {
    std::vector<float> values;
    std::vector<std::int32_t> expected;
};

TEST(Heapsort, OrdersTheDocumentedExamplesWithTheirTieBreaks) {
    const SortCase cases[] = {
        {{3, 1, 2, 1, 5}, {2, 4, 3, 1, 5}},
        {{2, 7, 2}, {1, 3, 2}},
        {{4, 4}, {2, 1}},  // equal values do not keep their input order
        {{1, 2}, {1, 2}},
        {{2, 1}, {2, 1}},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        EXPECT_EQ(Sorted(c.values, ui), c.expected);
        EXPECT_TRUE(ui.events.empty());
    }
}

TEST(Heapsort, OrdersAscendingAndAllEqualValuesWithoutAMessage) {
    for (std::size_t n = 2; n <= 9; ++n) {
        std::vector<float> ascending(n);
        for (std::size_t k = 0; k < n; ++k) ascending[k] = static_cast<float>(k) * 0.5F;
        const std::vector<float> equal(n, 3.25F);
        for (const auto& values : {ascending, equal}) {
            RecordingUi ui;
            const auto idx = Sorted(values, ui);
            EXPECT_EQ(idx, ReferenceOrder(values)) << "n = " << n;
            EXPECT_TRUE(std::is_sorted(idx.begin(), idx.end(), [&](std::int32_t a, std::int32_t b) {
                return values[static_cast<std::size_t>(a - 1)] < values[static_cast<std::size_t>(b - 1)];
            }));
            EXPECT_TRUE(ui.events.empty()) << "n = " << n;
        }
    }
}

TEST(Heapsort, MatchesTheSameStepsFromTheWholePartStartOnRandomArraysWithTies) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> length(2, 70);
    std::uniform_int_distribution<int> small(0, 5);  // few distinct values: many ties
    std::uniform_real_distribution<float> wide(-1.0F, 30.0F);
    for (int round = 0; round < 3000; ++round) {
        const auto n = static_cast<std::size_t>(length(rng));
        std::vector<float> values(n);
        for (auto& v : values) v = (round % 3 == 0) ? wide(rng) : static_cast<float>(small(rng)) * 0.5F;

        RecordingUi ui;
        const auto idx = Sorted(values, ui);
        ASSERT_TRUE(ui.events.empty());

        std::vector<std::int32_t> positions(idx);
        std::sort(positions.begin(), positions.end());
        for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(positions[k], static_cast<std::int32_t>(k + 1));
        for (std::size_t k = 1; k < n; ++k) {
            ASSERT_LE(values[static_cast<std::size_t>(idx[k - 1] - 1)], values[static_cast<std::size_t>(idx[k] - 1)]);
        }
        ASSERT_EQ(idx, ReferenceOrder(values)) << "round " << round << ", n = " << n;
    }
}

TEST(Heapsort, MatchesTheSameStepsOnPlotSizedArraysWithTiesNaNsAndSignedZeros) {
    // Heights to the centimetre, as a plot's are, so that ties abound; now and then a NaN,
    // a -0 or a +0, whose places the comparisons alone decide.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> centimetres(-50, 3000);
    std::uniform_int_distribution<int> special(0, 60);
    for (const std::size_t n : {std::size_t{100}, std::size_t{1001}, std::size_t{10000}, std::size_t{4097}}) {
        // The last array has no NaN: its top comes off by the path of larger children.
        const bool with_nan = n != 4097;
        std::vector<float> values(n);
        for (auto& v : values) {
            switch (special(rng)) {
                case 0: v = with_nan ? std::numeric_limits<float>::quiet_NaN() : 7.5F; break;
                case 1: v = -0.0F; break;
                case 2: v = 0.0F; break;
                default: v = static_cast<float>(centimetres(rng)) / 100.0F;
            }
        }
        RecordingUi ui;
        EXPECT_EQ(Sorted(values, ui), ReferenceOrder(values)) << "n = " << n;
        EXPECT_TRUE(ui.events.empty());
    }
}

TEST(Heapsort, LeavesTheValuesUntouched) {
    const std::vector<float> values{5, 1, 4, 1, 3, 9, 2};
    const std::vector<float> copy = values;
    RecordingUi ui;
    Sorted(values, ui);
    EXPECT_EQ(values, copy);
}

TEST(Heapsort, SortsOneValueAndNoValueSilently) {
    RecordingUi ui;
    EXPECT_EQ(Sorted({4.5F}, ui), std::vector<std::int32_t>{1});

    std::vector<std::int32_t> untouched{-7};
    const std::vector<float> one{1.0F};
    Heapsort(0, one, untouched, ui);
    EXPECT_EQ(untouched, std::vector<std::int32_t>{-7});
    EXPECT_TRUE(ui.events.empty());
}

TEST(Heapsort, ReportsSpansTooShortForNAndStops) {
    {
        // The index array ends at position 3: the identity fill fails while l is still 0.
        RecordingUi ui;
        const std::vector<float> values{5, 4, 3, 2, 1};
        std::vector<std::int32_t> idx(3, 0);
        Heapsort(5, values, idx, ui);
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Error in Heapsort, l is 0"});
        EXPECT_EQ(idx, (std::vector<std::int32_t>{1, 2, 3}));
    }
    {
        // Only three values: the first pass (l = 3) sifts without children, the second
        // (l = 2) compares the children at positions 4 and 5 and fails on value 4.
        RecordingUi ui;
        const std::vector<float> values{5, 4, 3};
        std::vector<std::int32_t> idx(5, 0);
        Heapsort(5, values, idx, ui);
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Error in Heapsort, l is 2"});
    }
    {
        // Only two values: the first pass of the rounded start (n / 2 + 1 = 3.5 -> 4)
        // reads value 3 with l = 3.
        RecordingUi ui;
        const std::vector<float> values{5, 4};
        std::vector<std::int32_t> idx(5, 0);
        Heapsort(5, values, idx, ui);
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Error in Heapsort, l is 3"});
    }
    {
        RecordingUi ui;
        const std::vector<float> values{1.0F};
        std::vector<std::int32_t> idx;
        Heapsort(1, values, idx, ui);
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Error in Heapsort, l is 0"});
    }
}

}  // namespace
}  // namespace kuvo3
