#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/user_interface.h"
#include "estimation/height_sort.h"
#include "pulses/plot_heights.h"
#include "pulses/plot_record.h"

namespace kuvo3 {

inline constexpr const char* kPercentileProblemMessage = "Problem in determining Percentiles!";
inline constexpr double kHeightThreshold = 2.0;

// One echo kind's heights of a plot, sorted, with their sums. heights[k - 1] holds
// position k; it is empty where the statistics of parts sorted the sample straight from
// them (sorted_above then holds at least one height). sorted_above holds the heights of
// ranks start_rank to n (those above 2 m) in ascending order, as the sort gives them; it
// is empty when there is none, or when Heapsort's order could not be read. order is Heapsort's (order[r - 1] holds the
// position of rank r) where Heapsort sorted the sample, else empty.
struct EchoSample {
    std::int32_t n = 0;
    std::vector<float> heights;
    std::vector<float> sorted_above;
    std::vector<std::int32_t> order;
    std::int32_t above_count = 0;
    double above_sum = 0;
    double above_sumsq = 0;
    std::int32_t start_rank = 0;  // first rank above 2 m; 0 when there is none
};

// The two samples of a plot and its five height features. A feature that is undefined
// for the plot (an empty sample, no height above 2 m, fewer than two last-echo heights
// above 2 m for hl_cv) is NaN.
struct HeightStatistics {
    EchoSample first;
    EchoSample last;
    double hf_mean = 0;
    double hl_mean = 0;
    double hl_cv = 0;
    double f_cover = 0;
    double l_cover = 0;
};

// Builds, sorts and summarises both samples of `record`. Shows
// "Problem in determining Percentiles!" under its condition; nothing else changes.
HeightStatistics ComputeHeightStatistics(const PlotHeights& record, UserInterface& ui);
HeightStatistics ComputeHeightStatistics(const PlotRecord& record, UserInterface& ui);

// The same into `stats`, whose samples' memory (and the sort's, in `sort`) is reused: for
// a caller that computes many plots in turn (a map's pixels).
void ComputeHeightStatistics(const PlotHeights& record, UserInterface& ui, HeightStatistics& stats,
                             HeightSortScratch& sort);

// The same for the record that parts filed one after the other make (as AppendHeights
// joins them; a circle gathered tile by tile), from the parts' samples, without joining them.
void ComputeHeightStatistics(std::span<const CircleSamples* const> parts, UserInterface& ui, HeightStatistics& stats,
                             HeightSortScratch& sort);

}  // namespace kuvo3
