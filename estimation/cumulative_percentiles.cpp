#include "estimation/cumulative_percentiles.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/rounding.h"

namespace kuvo3 {
namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

}  // namespace

PercentileLevels FillPercentileLevels() {
    return PercentileLevels{0.0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95};
}

namespace {

// Sums of heights above 2 m below this (with rounding, sums below 2^28 of at most
// kSingleSumsCount of them) differ from each other's exponents by so little that the sum
// of a single-precision sum and a height is exact in double.
constexpr double kSingleSumsExact = 67108864.0;  // 2^26
constexpr std::int32_t kSingleSumsCount = 1 << 24;

// The table's rows from the running sum of the sorted heights from start_rank on, kept in
// single precision; add(height, sum) gives the next sum.
template <class Add>
void WalkSorted(const EchoSample& sample, PercentileTable& table, Add add) {
    const double remaining = static_cast<double>(sample.n - sample.start_rank + 1);
    float cumulative = 0.0F;
    std::size_t j = 0;  // row of the next level to reach
    float target = ToSingle(table[0].target);
    for (std::int32_t r = sample.start_rank; r <= sample.n; ++r) {
        const float height = sample.sorted_above[static_cast<std::size_t>(r - sample.start_rank)];
        cumulative = add(height, cumulative);
        if (target <= cumulative) {
            PercentileRow& row = table[j];
            row.height = static_cast<double>(height);
            row.proportion = static_cast<double>(r - sample.start_rank + 1) / remaining;
            ++j;
            if (j >= table.size()) break;
            target = ToSingle(table[j].target);
        }
    }
}

}  // namespace

PercentileTable ComputeCumulativePercentiles(const EchoSample& sample, const PercentileLevels& levels) {
    PercentileTable table{};
    for (std::size_t j = 0; j < table.size(); ++j) table[j].target = sample.above_sum * levels[j + 1];

    // start_rank 0: no height above 2 m, so there is no rank to record a level at.
    if (sample.start_rank < 1 || sample.start_rank > sample.n ||
        sample.sorted_above.size() != static_cast<std::size_t>(sample.n - sample.start_rank + 1)) {
        return table;
    }

    // Each sum is formed in double and stored back rounded, as every stored height is.
    // Where the radix sort ordered the sample (the heights above 2 m alone, ascending) and
    // their sums stay below 2^28, that double sum of two floats of exponents 1 to 27 is
    // exact, so rounding it is the single-precision sum itself, a shorter chain of steps.
    if (sample.order.empty() && sample.above_sum < kSingleSumsExact && sample.n <= kSingleSumsCount) {
        WalkSorted(sample, table, [](float height, float sum) { return height + sum; });
    } else {
        WalkSorted(sample, table, [](float height, float sum) {
            return ToSingle(static_cast<double>(height) + static_cast<double>(sum));
        });
    }
    return table;
}

PlotFeatures CollectPlotFeatures(const HeightStatistics& statistics, const PercentileTable& first_table,
                                 const PercentileTable& last_table) {
    PlotFeatures features;
    features.hf_mean = statistics.hf_mean;
    features.hl_mean = statistics.hl_mean;
    features.hl_cv = statistics.hl_cv;
    features.f_cover = statistics.f_cover;
    features.l_cover = statistics.l_cover;
    const bool first_empty = statistics.first.n < 1;
    const bool last_empty = statistics.last.n < 1;
    for (std::size_t j = 0; j < first_table.size(); ++j) {
        features.hf[j] = first_empty ? kUndefined : first_table[j].height;
        features.pf[j] = first_empty ? kUndefined : first_table[j].proportion;
        features.hl[j] = last_empty ? kUndefined : last_table[j].height;
        features.pl[j] = last_empty ? kUndefined : last_table[j].proportion;
    }
    return features;
}

}  // namespace kuvo3
