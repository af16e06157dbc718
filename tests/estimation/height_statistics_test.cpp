/*
 * Feeds small hand-made plots to ComputeHeightStatistics and checks the two echo samples, the
 * features derived from them and the messages shown. Most tests build a PlotRecord from pulses
 * with chosen marks, with heights whose results can be worked out by hand and compared exactly.
 * The last test files random heights in several parts and requires the overload that takes the
 * samples of the parts to agree, bit for bit, with the one that takes the joined heights. A
 * recording user interface collects the messages, so a test can require one message or none.
 */
#include "estimation/height_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "estimation/fixtures.h"
#include "estimation/heapsort.h"
#include "support/recording_ui.h"

namespace kuvo3 {
namespace {

using testing::Entry;
using testing::MakeBothSamplesRecord;
using testing::MakePlotRecord;
using testing::RecordingUi;


// Sorted, the sample is 0.5, 2, 3, 4, 5. Only 3, 4 and 5 lie above 2 m, which gives the count 3,
// the sum 12 and the rank 3, counted from 1, of the first height above.
TEST(ComputeHeightStatistics, SummarisesBothSamplesOfTheDocumentedExample) {
    RecordingUi ui;
    const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord({0.5F, 3.0F, 5.0F, 2.0F, 4.0F}), ui);

    for (const EchoSample* sample : {&stats.first, &stats.last}) {
        EXPECT_EQ(sample->n, 5);
        // The heights stay in filing order; the sorted ones are kept apart in sorted_above.
        EXPECT_EQ(sample->heights, (std::vector<float>{0.5F, 3.0F, 5.0F, 2.0F, 4.0F}));
        EXPECT_EQ(sample->sorted_above, (std::vector<float>{3.0F, 4.0F, 5.0F}));
        EXPECT_EQ(sample->above_count, 3);
        EXPECT_EQ(sample->above_sum, 12.0);
        EXPECT_EQ(sample->start_rank, 3);
    }
    // 9 + 16 + 25 = 50, over the heights above 2 m alone.
    EXPECT_EQ(stats.last.above_sumsq, 50.0);
    EXPECT_EQ(stats.hf_mean, 4.0);
    EXPECT_EQ(stats.hl_mean, 4.0);
    // The coefficient of variation is the standard deviation over the mean, here 1 / 4.
    EXPECT_EQ(stats.hl_cv, 0.25);  // variance (3 * 50 - 144) / 6 = 1
    // 3 of the 5 heights in the sample lie above 2 m.
    EXPECT_EQ(stats.f_cover, 0.6);
    EXPECT_EQ(stats.l_cover, 0.6);
    EXPECT_TRUE(ui.events.empty());
}

TEST(ComputeHeightStatistics, FillsEachSampleFromItsOwnMarksInFilingOrder) {
    RecordingUi ui;
    const auto record = MakePlotRecord({
        {3.0F, 30.0F, true, false},   // first-echo sample only
        {4.0F, 40.0F, false, true},   // last-echo sample only
        {5.0F, 50.0F, true, true},    // both: first_h to the first sample, last_h to the last
        {6.0F, 60.0F, false, false},  // filed in neither sample
        {7.0F, 1.0F, false, true},
    });
    const auto stats = ComputeHeightStatistics(record, ui);
    EXPECT_EQ(stats.first.heights, (std::vector<float>{3.0F, 5.0F}));
    EXPECT_EQ(stats.last.heights, (std::vector<float>{40.0F, 50.0F, 1.0F}));
    EXPECT_EQ(stats.first.above_sum, 8.0);
    // 40 + 50; the 1.0 belongs to the last-echo sample but is not above 2 m, so it counts only in
    // the sample size.
    EXPECT_EQ(stats.last.above_sum, 90.0);
    EXPECT_EQ(stats.last.above_count, 2);
    // The cover ratios divide by the sample sizes, not by the five entries.
    EXPECT_EQ(stats.f_cover, 1.0);
    // Two of the three last-echo heights lie above 2 m; dividing by the five entries would give
    // 0.4.
    EXPECT_EQ(stats.l_cover, 2.0 / 3.0);
}

TEST(ComputeHeightStatistics, CountsAHeightOfExactlyTwoInTheSampleButNotAbove) {
    RecordingUi ui;
    const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord({2.0F, 2.5F, 0.0F, 3.5F}), ui);
    EXPECT_EQ(stats.first.n, 4);
    EXPECT_EQ(stats.first.above_count, 2);
    // 2.5 + 3.5 = 6 over two heights gives the mean 3. Were 2.0 counted as above, the sum would be
    // 8 and the rank 2.
    EXPECT_EQ(stats.first.above_sum, 6.0);
    EXPECT_EQ(stats.first.start_rank, 3);  // sorted 0.0, 2.0, 2.5, 3.5
    EXPECT_EQ(stats.f_cover, 0.5);
    EXPECT_EQ(stats.hf_mean, 3.0);
}

TEST(ComputeHeightStatistics, FormsTheSquaresInDoublePrecisionFromTheHeights) {
    RecordingUi ui;
    // A float has 24 significant bits, so its square needs at most 48 and is exact in a double.
    // The squares of these two heights do not fit a float, so rounding them to single would show
    // in the sum.
    const float a = 2.1F;
    const float b = 13.7F;
    const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord({a, b}), ui);
    const double da = static_cast<double>(a);
    const double db = static_cast<double>(b);
    EXPECT_EQ(stats.last.above_sumsq, da * da + db * db);
    // Squares rounded to single would differ.
    EXPECT_NE(stats.last.above_sumsq, static_cast<double>(a * a) + static_cast<double>(b * b));
    EXPECT_EQ(stats.first.above_sumsq, 0.0);  // the first-echo sample needs no squares
}

TEST(ComputeHeightStatistics, StartRankFollowsTheSortedHeights) {
    struct Case {
        std::vector<float> heights;
        std::int32_t start_rank;
    };
    // Ranks count from 1, which leaves 0 to mean that no height is above 2 m. The second case
    // sorts to 1, 2, 2.01, 9, so its first height above 2 m has rank 3.
    const Case cases[] = {
        {{2.5F, 3.0F, 9.0F}, 1},          // every height above 2 m
        {{9.0F, 1.0F, 2.0F, 2.01F}, 3},
        {{1.0F, 0.0F, 2.0F}, 0},          // none above 2 m
        {{7.0F}, 1},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord(c.heights), ui);
        EXPECT_EQ(stats.first.start_rank, c.start_rank);
        EXPECT_EQ(stats.last.start_rank, c.start_rank);
    }
}

TEST(ComputeHeightStatistics, ShowsThePercentileMessageOnlyUnderItsCondition) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool message;
    };
    // The message depends on the first-echo sample: it appears when start_rank is 0 or equals the
    // pulse count of the whole record. In the first case 0.5, 1, 6 gives rank 3 of 3 pulses. In
    // the third the first-echo sample is 1, 6 with rank 2, its own size, but the record has 3
    // pulses, so nothing is shown.
    const Case cases[] = {
        {"whole plot in the first sample, one height above 2 m: start_rank = pulse_count",
         {{1.0F, 1.0F, true, true}, {0.5F, 0.5F, true, true}, {6.0F, 6.0F, true, true}},
         true},
        {"whole plot in the first sample, two heights above 2 m",
         {{1.0F, 1.0F, true, true}, {3.0F, 3.0F, true, true}, {6.0F, 6.0F, true, true}},
         false},
        {"start_rank equals the sample size but is below pulse_count",
         {{1.0F, 1.0F, true, true}, {6.0F, 6.0F, true, true}, {0.5F, 0.5F, false, true}},
         false},
        {"no first height above 2 m", {{1.0F, 9.0F, true, true}, {2.0F, 9.0F, true, true}}, true},
        {"an empty first-echo sample", {{9.0F, 9.0F, false, true}, {9.0F, 9.0F, false, true}}, true},
        {"the last-echo sample is never checked",
         {{3.0F, 1.0F, true, true}, {4.0F, 1.0F, true, true}, {5.0F, 1.0F, true, true}},
         false},
    };
    for (const auto& c : cases) {
        RecordingUi ui;
        ComputeHeightStatistics(MakePlotRecord(c.entries), ui);
        const auto expected =
            c.message ? std::vector<std::string>{"Problem in determining Percentiles!"} : std::vector<std::string>{};
        // Comparing the whole list also fails a message that is shown twice.
        EXPECT_EQ(ui.Messages(), expected) << c.what;
    }
}

TEST(ComputeHeightStatistics, TheMessageChangesNothing) {
    RecordingUi ui;
    // Sorted as 0.5, 1, 6, the only height above 2 m has rank 3 of 3 pulses, which brings the
    // message. The rank, mean and cover must still come out as usual.
    const auto stats = ComputeHeightStatistics(
        MakeBothSamplesRecord({1.0F, 0.5F, 6.0F}), ui);
    ASSERT_EQ(ui.Messages().size(), 1U);
    EXPECT_EQ(stats.first.start_rank, 3);
    EXPECT_EQ(stats.last.start_rank, 3);
    EXPECT_EQ(stats.hf_mean, 6.0);
    EXPECT_EQ(stats.f_cover, 1.0 / 3.0);
}

TEST(ComputeHeightStatistics, LeavesUndefinedFeaturesNaN) {
    // All the blocks below share this recorder, so the check at the end covers the messages of
    // every one of them.
    RecordingUi ui;
    {
        // No height above 2 m in either sample: the means are undefined, the covers 0.
        const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord({1.0F, 2.0F, 0.0F}), ui);
        EXPECT_TRUE(std::isnan(stats.hf_mean));
        EXPECT_TRUE(std::isnan(stats.hl_mean));
        EXPECT_TRUE(std::isnan(stats.hl_cv));
        EXPECT_EQ(stats.f_cover, 0.0);
        EXPECT_EQ(stats.l_cover, 0.0);
        EXPECT_EQ(stats.first.start_rank, 0);
    }
    {
        // One last-echo height above 2 m: the mean exists, the variance does not.
        const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord({1.0F, 8.0F}), ui);
        EXPECT_EQ(stats.hl_mean, 8.0);
        // The variance divides by n (n - 1), which is 0 for a single height.
        EXPECT_TRUE(std::isnan(stats.hl_cv));
        EXPECT_EQ(stats.l_cover, 0.5);
    }
    {
        // An empty last-echo sample: every last-echo feature is undefined.
        const auto stats = ComputeHeightStatistics(
            MakePlotRecord({{5.0F, 5.0F, true, false}, {6.0F, 6.0F, true, false}}), ui);
        // Neither pulse carries the last-echo mark, so the cover would be 0 / 0. That differs from
        // a sample with heights but none above 2 m, whose cover is 0.
        EXPECT_EQ(stats.last.n, 0);
        EXPECT_TRUE(stats.last.heights.empty());
        EXPECT_TRUE(std::isnan(stats.l_cover));
        EXPECT_TRUE(std::isnan(stats.hl_mean));
        EXPECT_TRUE(std::isnan(stats.hl_cv));
        EXPECT_EQ(stats.last.start_rank, 0);
        EXPECT_EQ(stats.hf_mean, 5.5);
        EXPECT_EQ(stats.f_cover, 1.0);
    }
    {
        // An empty plot: nothing is defined, nothing is sorted.
        const auto stats = ComputeHeightStatistics(PlotRecord{}, ui);
        EXPECT_TRUE(std::isnan(stats.f_cover));
        EXPECT_TRUE(std::isnan(stats.hf_mean));
        EXPECT_TRUE(std::isnan(stats.l_cover));
    }
    // Only the percentile message, never a sort error.
    for (const auto& m : ui.Messages()) EXPECT_EQ(m, "Problem in determining Percentiles!");
}

TEST(ComputeHeightStatistics, CountsAVarianceBelowZeroFromRoundingAsZero) {
    const float height = 3.7F;
    const std::vector<float> heights(41, height);
    // The sums of 41 equal heights give a slightly negative variance in double arithmetic.
    double sum = 0;
    // The sums are built here in plain double steps so that the assertion below can prove the
    // rounding really happens for this height and count.
    double sumsq = 0;
    for (float h : heights) {
        sum += static_cast<double>(h);
        sumsq += static_cast<double>(h) * static_cast<double>(h);
    }
    // Without a negative value here the test would pass without reaching the case it is meant for.
    ASSERT_LT(41.0 * sumsq - sum * sum, 0.0);

    RecordingUi ui;
    const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord(heights), ui);
    EXPECT_EQ(stats.last.above_sumsq, sumsq);
    // The square root of a negative variance would be NaN, so an exact 0 shows that the variance
    // was raised to 0 first.
    EXPECT_EQ(stats.hl_cv, 0.0);
}

TEST(ComputeHeightStatistics, ReadsHeapsortsOrderWhereHeapsortSorts) {
    // A NaN or a -0 among the heights: Heapsort sorts the sample, and the heights above
    // 2 m are those its order reads from its first rank above 2 m on.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::vector<float>& heights : {std::vector<float>{5.0F, nan, 3.0F, 1.0F, 4.0F, 2.5F, 0.5F},
                                              std::vector<float>{6.0F, -0.0F, 2.5F, 0.0F, 9.0F, 1.0F}}) {
        RecordingUi ui;
        const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord(heights), ui);
        // With a NaN the order depends on which comparisons Heapsort makes, so the expected order
        // is taken from Heapsort itself and not written out by hand.
        std::vector<std::int32_t> order(heights.size());
        RecordingUi heap_ui;
        Heapsort(static_cast<std::int32_t>(heights.size()), heights, order, heap_ui);
        EXPECT_EQ(stats.first.order, order);
        std::vector<float> through;
        for (const std::int32_t position : order) through.push_back(heights[static_cast<std::size_t>(position - 1)]);
        // Comparisons with a NaN are false, so the negated test passes over a NaN just as it does
        // over a low height.
        std::size_t start = 0;
        while (start < through.size() && !(through[start] > 2.0F)) ++start;
        // The rank expected below is start + 1, which holds only if some height is above 2 m;
        // otherwise it would be 0.
        ASSERT_LT(start, through.size());
        EXPECT_EQ(stats.first.start_rank, static_cast<std::int32_t>(start) + 1);
        const std::vector<float> above(through.begin() + static_cast<std::ptrdiff_t>(start), through.end());
        ASSERT_EQ(stats.first.sorted_above.size(), above.size());
        for (std::size_t k = 0; k < above.size(); ++k) {
            // Bits are compared because a NaN may lie behind the first height above 2 m, and it
            // would not equal itself.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(stats.first.sorted_above[k]), std::bit_cast<std::uint32_t>(above[k]));
        }
    }
}

TEST(ComputeHeightStatistics, SortsASingleHeightWithoutAMessage) {
    RecordingUi ui;
    // The second pulse is in neither sample but raises the pulse count to 2. With the first pulse
    // alone, rank 1 would equal the count and the percentile message would appear.
    const auto record = MakePlotRecord({{5.0F, 5.0F, true, true}, {1.0F, 1.0F, false, false}});
    const auto stats = ComputeHeightStatistics(record, ui);
    EXPECT_EQ(stats.first.order, std::vector<std::int32_t>{1});
    EXPECT_EQ(stats.first.start_rank, 1);
    EXPECT_TRUE(ui.Messages().empty());  // start_rank 1 is below the pulse count 2
}

// The bits of the statistics that a plot's features and messages are made of.
void ExpectSameStatistics(const HeightStatistics& a, const HeightStatistics& b, const std::string& what) {
    // Undefined features are NaN, which == would report as different even when both sides agree.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const auto& [x, y] : {std::pair{&a.first, &b.first}, std::pair{&a.last, &b.last}}) {
        EXPECT_EQ(x->n, y->n) << what;
        EXPECT_EQ(x->above_count, y->above_count) << what;
        EXPECT_EQ(bits(x->above_sum), bits(y->above_sum)) << what;
        EXPECT_EQ(bits(x->above_sumsq), bits(y->above_sumsq)) << what;
        EXPECT_EQ(x->start_rank, y->start_rank) << what;
        EXPECT_EQ(x->order, y->order) << what;
        // The statistics of parts keep no heights where they sort a sample straight from them.
        if (x->heights.empty() && y->n > 0) {
            // The two sides are not interchangeable: only a may lack its heights, and then it must
            // have no order but at least one sorted height above 2 m. As the orders were compared
            // just before, b must have no order either.
            EXPECT_TRUE(x->order.empty() && !x->sorted_above.empty()) << what;
        } else {
            ASSERT_EQ(x->heights.size(), y->heights.size()) << what;
        }
        // The smaller size makes this loop run zero times where a keeps no heights, instead of
        // reading past its end.
        for (std::size_t k = 0; k < std::min(x->heights.size(), y->heights.size()); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(x->heights[k]), std::bit_cast<std::uint32_t>(y->heights[k])) << what;
        }
        ASSERT_EQ(x->sorted_above.size(), y->sorted_above.size()) << what;
        for (std::size_t k = 0; k < x->sorted_above.size(); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(x->sorted_above[k]), std::bit_cast<std::uint32_t>(y->sorted_above[k]))
                << what;
        }
    }
    for (const auto& [x, y] : {std::pair{a.hf_mean, b.hf_mean}, std::pair{a.hl_mean, b.hl_mean},
                               std::pair{a.hl_cv, b.hl_cv}, std::pair{a.f_cover, b.f_cover},
                               std::pair{a.l_cover, b.l_cover}}) {
        EXPECT_EQ(bits(x), bits(y)) << what;
    }
}

// A record filed tile by tile: the samples of its parts give the statistics (and the
// messages) of the record joined, bit for bit, whatever the lengths of the parts
// (empty ones among them), with a NaN or a -0 that sends a sample to Heapsort and with no
// height above 2 m.
TEST(ComputeHeightStatistics, OfPartsAreThoseOfTheRecordTheyMake) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> height(-1.0F, 30.0F);
    std::uniform_int_distribution<int> marks(0, 5);
    for (int round = 0; round < 40; ++round) {
        // Rounds use one to four parts in turn.
        std::vector<PlotHeights> parts(static_cast<std::size_t>(1 + round % 4));
        for (std::size_t p = 0; p < parts.size(); ++p) {
            // A part is empty when round + 7p is a multiple of 5, and otherwise has 20 to 319
            // entries. Round 0 has a single empty part, so a plot with no heights is covered; in
            // round 3 only the second of four parts is empty.
            const int entries = (round + static_cast<int>(p) * 7) % 5 == 0 ? 0 : 20 + (round * 37 + static_cast<int>(p) * 101) % 300;
            for (int e = 0; e < entries; ++e) {
                // 0 clears the first-echo mark, 1 the last-echo mark, and 2 to 5 leave both set.
                const int m = marks(random);  // both marks mostly, now and then one alone
                float first_h = height(random);
                if (round % 10 == 3 && e == 5) first_h = std::numeric_limits<float>::quiet_NaN();
                if (round % 10 == 7 && e == 2) first_h = -0.0F;
                // Capping at exactly 2.0 is enough, since a height must exceed 2 m to count as
                // above.
                if (round % 10 == 5) first_h = std::min(first_h, 2.0F);  // none above 2 m
                FileHeights(parts[p], m != 0, m != 1, first_h, height(random));
            }
        }
        PlotHeights joined;
        // The vector gets its full size before addresses of its elements are taken, since growing
        // it later could move them and leave the pointers dangling.
        std::vector<CircleSamples> samples(parts.size());
        std::vector<const CircleSamples*> sample_parts;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            SamplesOf(parts[p], samples[p]);
            sample_parts.push_back(&samples[p]);
            PlotHeights copy = parts[p];
            // The parts are joined in the same order as their samples are listed. Sums in double
            // depend on the order of the additions, so another order could change the last bits. A
            // copy is moved from, which leaves the part itself intact.
            AppendHeights(joined, std::move(copy));
        }
        RecordingUi whole_ui, samples_ui;
        const HeightStatistics whole = ComputeHeightStatistics(joined, whole_ui);
        HeightStatistics from_samples;
        HeightSortScratch sort;
        ComputeHeightStatistics(sample_parts, samples_ui, from_samples, sort);
        const std::string what = "round " + std::to_string(round);
        // The result of the parts goes first, because only the first argument may lack its
        // heights.
        ExpectSameStatistics(from_samples, whole, what);
        EXPECT_EQ(samples_ui.Messages(), whole_ui.Messages()) << what;
    }
}

}  // namespace
}  // namespace kuvo3
