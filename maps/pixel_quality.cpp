/*
 * Judges how far a map pixel's estimates can be relied on, in two passes. JudgeCircle sets a
 * pixel's flags from its own circle alone. The few-pulses flag needs the median over the map, so
 * pulse counts are first gathered in PulseCountMedian, whose tallies can be merged, and
 * JudgeFewPulses then updates the stored flags and counts them.
 */
#include "maps/pixel_quality.h"

#include <algorithm>
#include <cmath>

namespace kuvo3 {
namespace {

// The highest height of the circle's first-echo sample; -inf without one. Where the radix
// sort ordered it (no NaN), its highest height above 2 m is the last it sorted.
double HighestFirstEcho(const EchoSample& first) {
    if (first.order.empty() && !first.sorted_above.empty()) return first.sorted_above.back();
    float highest = -INFINITY;
    const std::size_t n = std::min(first.heights.size(), static_cast<std::size_t>(std::max(first.n, 0)));
    // A NaN height is passed over, because std::max keeps its first argument when the comparison
    // is false.
    for (std::size_t i = 0; i < n; ++i) highest = std::max(highest, first.heights[i]);
    return highest;
}

bool IsImplausible(const StandAttributes& a, double highest_first_echo) {
    const double estimates[] = {a.Vol, a.G, a.N, a.HGM, a.DGM};
    int empty = 0;
    for (const double v : estimates) empty += std::isnan(v) ? 1 : 0;
    // All five empty is consistent and passes; only a mixture is implausible.
    if (empty > 0 && empty < 5) return true;
    if (a.Vol < 0 || a.G < 0 || a.N < 0) return true;
    // Without a first echo the limit is -inf, so any HGM value is implausible.
    return a.HGM > highest_first_echo;
}

}  // namespace

void JudgeCircle(PixelValues& values, const HeightStatistics& statistics, bool whole_circle) {
    values.quality = whole_circle ? 0 : kEdgeFlag;
    const double highest = HighestFirstEcho(statistics.first);
    if (statistics.first.n > 0 && !(highest > kOpenLandHeight)) {
        values.quality |= kOpenLandFlag;
        values.attributes = StandAttributes{0, 0, 0, NAN, NAN};
        // Going on would flag open land as implausible, since two of its five values are NaN.
        return;
    }
    if (IsImplausible(values.attributes, highest)) values.quality |= kImplausibleFlag;
}

std::uint8_t WithFewPulsesFlag(std::uint8_t flags, float pulses, double median) {
    const auto others = static_cast<std::uint8_t>(flags & ~kFewPulsesFlag);
    // With a median of 10, 4 pulses set the flag and 5 do not; a NaN count clears it.
    return pulses < median / 2 ? static_cast<std::uint8_t>(others | kFewPulsesFlag) : others;
}

void JudgeFewPulses(std::span<float> flags, std::span<const float> pulses, double median, QualityCounts& counts) {
    for (std::size_t i = 0; i < flags.size() && i < pulses.size(); ++i) {
        const std::uint8_t judged = WithFewPulsesFlag(static_cast<std::uint8_t>(flags[i]), pulses[i], median);
        counts.Add(judged);
        flags[i] = judged;
    }
}

void PulseCountMedian::Add(double pulses) {
    // A NaN key would break the map's ordering.
    if (std::isnan(pulses)) return;
    ++pixels_[pulses];
    ++total_;
}

void PulseCountMedian::Add(const PulseCountMedian& other) {
    for (const auto& [pulses, count] : other.pixels_) pixels_[pulses] += count;
    total_ += other.total_;
}

double PulseCountMedian::Median() const {
    if (total_ == 0) return 0;
    // The values at ranks (total - 1) / 2 and total / 2 (0-based), averaged.
    const std::int64_t low_rank = (total_ - 1) / 2;
    const std::int64_t high_rank = total_ / 2;
    double low = 0;
    std::int64_t seen = 0;
    // For counts {3: 2, 5: 2} the ranks are 1 and 2, giving (3 + 5) / 2 = 4.
    for (const auto& [pulses, count] : pixels_) {
        if (seen <= low_rank && low_rank < seen + count) low = pulses;
        if (seen <= high_rank && high_rank < seen + count) return (low + pulses) / 2;
        seen += count;
    }
    return low;
}

void QualityCounts::Add(std::uint8_t flags) {
    for (std::size_t bit = 0; bit < pixels.size(); ++bit) {
        // Flags of 5 add one to pixels[0] and one to pixels[2].
        if (((static_cast<unsigned>(flags) >> bit) & 1U) != 0) ++pixels[bit];
    }
}

}  // namespace kuvo3
