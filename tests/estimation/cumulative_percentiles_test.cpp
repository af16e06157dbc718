/*
 * Checks the table of cumulative height levels of an echo sample, and how two such tables and the
 * height statistics become plot features. ComputeCumulativePercentiles adds up the ascending
 * heights above 2 m and, for each level's share of their sum, records the height where the running
 * sum gets there and the proportion of those heights used so far. Most tests hand it a ready
 * sample from SortedSample, which lets them pick sums that hit rounding and equality exactly; the
 * others go through ComputeHeightStatistics. ExpectRows compares the result row by row, without
 * tolerance.
 */
#include "estimation/cumulative_percentiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "estimation/fixtures.h"
#include "support/recording_ui.h"

namespace kuvo3 {
namespace {

using testing::MakeBothSamplesRecord;
using testing::MakePlotRecord;
using testing::RecordingUi;

// A sample given already in ascending order with its own sum: the sort's heights from
// start_rank on.
EchoSample SortedSample(const std::vector<float>& sorted, std::int32_t start_rank, double above_sum) {
    // The sum is taken as given, not computed, so a test can set the targets apart from the
    // heights. start_rank counts from 1: {0.5, 2, 3, 4, 5} with rank 3 puts 3, 4 and 5 in
    // sorted_above.
    EchoSample s;
    s.n = static_cast<std::int32_t>(sorted.size());
    s.heights = sorted;
    // Rank 0 stands for no height above 2 m; without this check the range would begin one before
    // the first element.
    if (start_rank >= 1) s.sorted_above.assign(sorted.begin() + (start_rank - 1), sorted.end());
    s.start_rank = start_rank;
    s.above_sum = above_sum;
    return s;
}

struct Row {
    double height;
    double proportion;
};

// `reached` lists only the leading rows; each row after them must hold exactly 0 for both height
// and proportion, so a level recorded too many fails as well.
void ExpectRows(const PercentileTable& table, const std::vector<Row>& reached) {
    for (std::size_t j = 0; j < table.size(); ++j) {
        const Row expected = j < reached.size() ? reached[j] : Row{0.0, 0.0};
        EXPECT_EQ(table[j].height, expected.height) << "level position " << j + 1;
        EXPECT_EQ(table[j].proportion, expected.proportion) << "level position " << j + 1;
    }
}

// Position 0 is only a filler, so row j of a table belongs to levels[j + 1], the shift the target
// check in the next test uses.
TEST(FillPercentileLevels, HoldsTheElevenLevelsAfterAZeroPosition) {
    const PercentileLevels levels = FillPercentileLevels();
    const PercentileLevels expected{0.0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95};
    EXPECT_EQ(levels, expected);
    EXPECT_EQ(FillPercentileLevels(), levels);
}

// The running sums 3, 7 and 12 meet the targets 0.6, 1.2 and 2.4, one per rank. Then the ranks are
// used up: the other eight rows keep their targets but get no height. The proportions count from
// start_rank, hence thirds and not fifths.
TEST(ComputeCumulativePercentiles, RecordsTheDocumentedLevelsOfFiveHeights) {
    const auto levels = FillPercentileLevels();
    const auto table = ComputeCumulativePercentiles(SortedSample({0.5F, 2.0F, 3.0F, 4.0F, 5.0F}, 3, 12.0), levels);
    for (std::size_t j = 0; j < table.size(); ++j) EXPECT_EQ(table[j].target, 12.0 * levels[j + 1]);
    ExpectRows(table, {{3.0, 1.0 / 3.0}, {4.0, 2.0 / 3.0}, {5.0, 1.0}});
}

// Sums of 5, 10, ... 50 take the first ten levels, the tenth being 45. The total of 50 exceeds the
// last target too, but no rank is left to record it.
TEST(ComputeCumulativePercentiles, RunsOutOfRanksBeforeTheLastLevel) {
    std::vector<float> sorted{1.0F};
    sorted.insert(sorted.end(), 10, 5.0F);
    const auto table = ComputeCumulativePercentiles(SortedSample(sorted, 2, 50.0), FillPercentileLevels());
    std::vector<Row> reached;
    for (int k = 1; k <= 10; ++k) reached.push_back({5.0, k / 10.0});
    ExpectRows(table, reached);
    EXPECT_EQ(table[10].target, 47.5);
}

// Reaching means at least the target: a strict comparison would pass over 2.5 and put 47.5 in the
// first row.
TEST(ComputeCumulativePercentiles, ReachesATargetEqualToTheRunningSum) {
    // Level 0.05 of 50 is 2.5, the first running sum.
    const auto table = ComputeCumulativePercentiles(SortedSample({2.5F, 47.5F}, 1, 50.0), FillPercentileLevels());
    ExpectRows(table, {{2.5, 0.5}, {47.5, 1.0}});
}

TEST(ComputeCumulativePercentiles, ComparesTheTargetRoundedToSingle) {
    // The target 2.50000005 lies above the running sum 2.5 in double but rounds to 2.5.
    const auto table =
        ComputeCumulativePercentiles(SortedSample({2.5F, 47.5F}, 1, 50.000001), FillPercentileLevels());
    // Makes sure the table keeps the target in double. Were it stored already rounded to 2.5, this
    // case would be the same as the one before.
    ASSERT_GT(table[0].target, 2.5);
    ExpectRows(table, {{2.5, 0.5}, {47.5, 1.0}});
}

// The given sum is far larger than that of the two heights; it is chosen only for the target it
// yields.
TEST(ComputeCumulativePercentiles, KeepsTheRunningSumInSinglePrecision) {
    // 3 + 2^24 = 16777219 rounds to 16777220 in single; the target 0.05 * 335544400
    // rounds to 16777220 too, so level 1 is reached at rank 2. A double sum would stay
    // below it and reach nothing.
    const auto table = ComputeCumulativePercentiles(SortedSample({3.0F, 16777216.0F}, 1, 335544400.0),
                                                    FillPercentileLevels());
    ExpectRows(table, {{16777216.0, 1.0}});
}

// The sum is 3 at rank 1, short of the target 5.15, and 103 at rank 2, at or past all eleven
// targets. Still only the first level is recorded there.
TEST(ComputeCumulativePercentiles, RecordsAtMostOneLevelPerRank) {
    const auto table = ComputeCumulativePercentiles(SortedSample({3.0F, 100.0F}, 1, 103.0), FillPercentileLevels());
    ExpectRows(table, {{100.0, 1.0}});
}

// A rank may also record nothing: the sums 33 and 42 at ranks 6 and 7 lie between the targets 25
// and 50, so the third row waits for rank 8, where the sum is 52 and the height 10.
TEST(ComputeCumulativePercentiles, StartsTheProportionsAtRankOneWhenAllHeightsAreAbove) {
    std::vector<float> sorted;
    for (int k = 1; k <= 20; ++k) sorted.push_back(2.0F + static_cast<float>(k));
    const double sum = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    const auto table = ComputeCumulativePercentiles(SortedSample(sorted, 1, sum), FillPercentileLevels());
    // The running sum starts from 0 at rank 1: 3, 7, 12, 18, 25, 33, 42, 52, 63, 75, 88,
    // 102, 117, 133, 150, 168, 187, 207, 228, 250.
    // Targets (sum 250): 12.5, 25, 50, 75, 100, 125, 150, 175, 200, 225, 237.5.
    ExpectRows(table, {{6.0, 4.0 / 20.0},
                       {7.0, 5.0 / 20.0},
                       {10.0, 8.0 / 20.0},
                       {12.0, 10.0 / 20.0},
                       {14.0, 12.0 / 20.0},
                       {16.0, 14.0 / 20.0},
                       {17.0, 15.0 / 20.0},
                       {19.0, 17.0 / 20.0},
                       {20.0, 18.0 / 20.0},
                       {21.0, 19.0 / 20.0},
                       {22.0, 20.0 / 20.0}});
}

// A height of exactly 2 does not count as above, so this sample has start rank 0 and a sum of 0.
// Its rows, like those of a default sample, stay 0.
TEST(ComputeCumulativePercentiles, RecordsNothingWithoutAHeightAboveTwo) {
    const auto table = ComputeCumulativePercentiles(SortedSample({0.5F, 1.0F, 2.0F}, 0, 0.0), FillPercentileLevels());
    ExpectRows(table, {});

    const auto empty = ComputeCumulativePercentiles(EchoSample{}, FillPercentileLevels());
    ExpectRows(empty, {});
}

// The same five heights as in the first table test, but unsorted and passed through
// ComputeHeightStatistics, must give the same rows.
TEST(ComputeCumulativePercentiles, ReadsTheHeightsThroughTheSortOrder) {
    RecordingUi ui;
    const auto stats = ComputeHeightStatistics(MakeBothSamplesRecord({5.0F, 0.5F, 3.0F, 2.0F, 4.0F}), ui);
    const auto table = ComputeCumulativePercentiles(stats.first, FillPercentileLevels());
    ExpectRows(table, {{3.0, 1.0 / 3.0}, {4.0, 2.0 / 3.0}, {5.0, 1.0}});
}

// The running sum in single precision taken as single-precision additions (a radix-sorted
// sample whose sums are small) or as double sums rounded (a Heapsort order) gives the
// same rows, bit for bit, on heights of every size a plot meets and near the bound.
TEST(ComputeCumulativePercentiles, SingleAdditionsAreTheRoundedDoubleSums) {
    const auto levels = FillPercentileLevels();
    std::mt19937 random(5);
    for (const float top : {3.0F, 40.0F, 1000.0F, 60000.0F}) {
        // Seven heights cannot fill eleven levels, so tables with rows left at 0 are compared too.
        for (const std::size_t count : {std::size_t{7}, std::size_t{700}, std::size_t{20000}}) {
            std::uniform_real_distribution<float> height(2.0F, top);
            std::vector<float> sorted(count);
            // The distribution can return 2.0 itself; the step to the next float up puts each
            // height above 2 m, as start rank 1 claims.
            for (float& h : sorted) h = std::nextafter(height(random), 1e9F);
            std::sort(sorted.begin(), sorted.end());
            const double sum = std::accumulate(sorted.begin(), sorted.end(), 0.0);
            EchoSample radix = SortedSample(sorted, 1, sum);
            EchoSample heap = radix;
            heap.order.resize(count, 1);  // read as Heapsort's: the double sums
            const PercentileTable fast = ComputeCumulativePercentiles(radix, levels);
            const PercentileTable plain = ComputeCumulativePercentiles(heap, levels);
            for (std::size_t j = 0; j < fast.size(); ++j) {
                // Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(fast[j].height), std::bit_cast<std::uint64_t>(plain[j].height))
                    << top << " m, " << count << " heights, row " << j;
                EXPECT_EQ(fast[j].proportion, plain[j].proportion) << top << " m, " << count << " heights, row " << j;
            }
        }
    }
}

TEST(CollectPlotFeatures, CopiesTheStatisticsAndBothTablesByLevel) {
    RecordingUi ui;
    const auto record = MakePlotRecord({
        {5.0F, 12.0F, true, true},
        {0.5F, 3.0F, true, true},
        {3.0F, 1.0F, true, true},
        {2.0F, 8.0F, true, true},
        {4.0F, 6.0F, true, true},
    });
    const auto stats = ComputeHeightStatistics(record, ui);
    const auto levels = FillPercentileLevels();
    const auto first = ComputeCumulativePercentiles(stats.first, levels);
    const auto last = ComputeCumulativePercentiles(stats.last, levels);
    const auto features = CollectPlotFeatures(stats, first, last);

    // EXPECT_EQ fails on NaN even against itself, so the record must leave all these statistics
    // defined.
    EXPECT_EQ(features.hf_mean, stats.hf_mean);
    EXPECT_EQ(features.hl_mean, stats.hl_mean);
    EXPECT_EQ(features.hl_cv, stats.hl_cv);
    EXPECT_EQ(features.f_cover, stats.f_cover);
    EXPECT_EQ(features.l_cover, stats.l_cover);
    // First echoes: 3, 4, 5 above 2 m. Last echoes: 3, 6, 8, 12 (sum 29): running sums
    // 3, 9, 17, 29 against 1.45, 2.9, 5.8, 8.7, ...
    const double hf[] = {3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    const double pf[] = {1.0 / 3, 2.0 / 3, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    const double hl[] = {3, 6, 8, 12, 0, 0, 0, 0, 0, 0, 0};
    const double pl[] = {0.25, 0.5, 0.75, 1, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t j = 0; j < 11; ++j) {
        EXPECT_EQ(features.hf[j], hf[j]) << j;
        EXPECT_EQ(features.pf[j], pf[j]) << j;
        EXPECT_EQ(features.hl[j], hl[j]) << j;
        EXPECT_EQ(features.pl[j], pl[j]) << j;
    }
}

// With the second flag false, neither pulse enters the last sample. The table of an empty sample
// holds zeros, as shown above for a default EchoSample, so the NaN must come from
// CollectPlotFeatures.
TEST(CollectPlotFeatures, MarksTheFeaturesOfAnEmptySampleUndefined) {
    RecordingUi ui;
    const auto stats = ComputeHeightStatistics(
        MakePlotRecord({{5.0F, 5.0F, true, false}, {7.0F, 7.0F, true, false}}), ui);
    const auto levels = FillPercentileLevels();
    const auto features = CollectPlotFeatures(stats, ComputeCumulativePercentiles(stats.first, levels),
                                              ComputeCumulativePercentiles(stats.last, levels));
    for (std::size_t j = 0; j < 11; ++j) {
        EXPECT_TRUE(std::isnan(features.hl[j])) << j;
        EXPECT_TRUE(std::isnan(features.pl[j])) << j;
        EXPECT_FALSE(std::isnan(features.hf[j])) << j;
        EXPECT_FALSE(std::isnan(features.pf[j])) << j;
    }
    // The first sample is unaffected: its heights 5 and 7 sum to 12, and 5 already passes the
    // first target of 0.6.
    EXPECT_EQ(features.hf[0], 5.0);
    EXPECT_TRUE(std::isnan(features.l_cover));
    EXPECT_TRUE(std::isnan(features.hl_mean));

    // A sample without a height above 2 m is not empty: its levels stay 0.
    const auto low = ComputeHeightStatistics(MakeBothSamplesRecord({1.0F, 1.5F}), ui);
    const auto low_features = CollectPlotFeatures(low, ComputeCumulativePercentiles(low.first, levels),
                                                  ComputeCumulativePercentiles(low.last, levels));
    for (std::size_t j = 0; j < 11; ++j) {
        EXPECT_EQ(low_features.hf[j], 0.0);
        EXPECT_EQ(low_features.pl[j], 0.0);
    }
    // The mean is undefined here although the levels are 0, so a NaN mean does not tell that a
    // sample is empty.
    EXPECT_TRUE(std::isnan(low_features.hf_mean));
}

}  // namespace
}  // namespace kuvo3
