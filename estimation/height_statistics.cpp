#include "estimation/height_statistics.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <emmintrin.h>
#include <limits>

#include "estimation/heapsort.h"
#include "estimation/height_sort.h"

namespace kuvo3 {
namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Makes `sample` an empty sample of `count` positions but for its heights, keeping its
// memory.
void ResetCounts(EchoSample& sample, std::int32_t count) {
    sample.n = std::max<std::int32_t>(count, 0);
    sample.sorted_above.clear();
    sample.order.clear();
    sample.above_count = 0;
    sample.above_sum = 0;
    sample.above_sumsq = 0;
    sample.start_rank = 0;
}

// The same with room for every position's height.
void ResetSample(EchoSample& sample, std::int32_t count) {
    ResetCounts(sample, count);
    // Every position is written as the sample is filled (those left over with 0).
    sample.heights.resize(static_cast<std::size_t>(sample.n));
}

// The height when it lies above 2 m, else +0, by masking its bits: compilers turn a
// choice of values into a branch.
double AboveOrZero(float height, bool above) {
    const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(height));
    return std::bit_cast<double>(bits & (std::uint64_t{0} - static_cast<std::uint64_t>(above)));
}

// Takes the heights of one sample as they are filed: each at the sample's next free
// position (a record whose marks outnumber its count keeps only as many as the count
// allows), with the count and sums of those above 2 m. Kept in registers through the pass
// and stored once at its end.
class SampleFiller {
public:
    explicit SampleFiller(EchoSample& sample) : sample_(sample), heights_(sample.heights.data()), n_(sample.n) {}

    // Takes `height` when the sample has room. Without a branch on the height (ground and
    // crown heights alternate unpredictably): adding +0 to a sum, which starts at +0 and
    // only grows, leaves it as it is, and so does adding the square of +0.
    void Add(float height) {
        if (filled_ >= n_) return;
        heights_[filled_++] = height;
        const bool above = height > kHeightThreshold;
        sum_ += AboveOrZero(height, above);
        count_ += above ? 1 : 0;
    }
    // The same, with the sum of the squares of the heights above 2 m too.
    void AddWithSquare(float height) {
        if (filled_ >= n_) return;
        heights_[filled_++] = height;
        const bool above = height > kHeightThreshold;
        const double value = AboveOrZero(height, above);
        sum_ += value;
        sumsq_ += value * value;
        count_ += above ? 1 : 0;
    }
    // Stores the sums; positions no height reached hold 0.
    void Store() const {
        std::fill(heights_ + filled_, heights_ + n_, 0.0F);
        sample_.above_sum = sum_;
        sample_.above_count = count_;
        sample_.above_sumsq = sumsq_;
    }

private:
    EchoSample& sample_;
    float* heights_;
    std::int32_t n_;
    std::int32_t filled_ = 0;
    double sum_ = 0;
    std::int32_t count_ = 0;
    double sumsq_ = 0;
};

// Takes the heights of one sample as SampleFiller does, for a sample sorted by the radix
// sort straight from them: instead of the heights themselves, the keys of those above
// 2 m (into `keys`, sized for every height). For samples without a NaN or a -0.
class KeyFiller {
public:
    KeyFiller(std::vector<std::uint32_t>& keys, std::size_t n) {
        keys.resize(n);
        keys_ = keys.data();
    }

    void Add(float height) {
        int above = 0;
        sum_ = _mm_add_sd(sum_, Above(height, above));
        Keep(height, above);
    }
    void AddWithSquare(float height) {
        int above = 0;
        const __m128d value = Above(height, above);
        sum_ = _mm_add_sd(sum_, value);
        sumsq_ = _mm_add_sd(sumsq_, _mm_mul_sd(value, value));
        Keep(height, above);
    }

    std::int32_t count() const { return static_cast<std::int32_t>(count_); }
    // The sums into `sample`, whose heights are sorted from the keys (sample.n set).
    void Store(EchoSample& sample, std::vector<std::uint32_t>& keys) const {
        sample.above_sum = _mm_cvtsd_f64(sum_);
        sample.above_count = count();
        sample.above_sumsq = _mm_cvtsd_f64(sumsq_);
        keys.resize(count_);
    }

private:
    // The height in double where it lies above 2 m, else +0 (as AboveOrZero gives it), by
    // a mask: no branch on the height.
    [[gnu::always_inline]] static __m128d Above(float height, int& above) {
        const __m128d value = _mm_set_sd(static_cast<double>(height));
        const __m128d mask = _mm_cmpgt_sd(value, _mm_set_sd(kHeightThreshold));
        above = _mm_movemask_pd(mask) & 1;
        return _mm_and_pd(mask, value);
    }
    // Every height's key is written at the next place, which only one above 2 m keeps; a
    // height above 2 m is positive, so its key is its bits with the sign flipped.
    [[gnu::always_inline]] void Keep(float height, int above) {
        keys_[count_] = std::bit_cast<std::uint32_t>(height) ^ 0x80000000U;
        count_ += static_cast<std::size_t>(above);
    }

    std::uint32_t* keys_ = nullptr;
    std::size_t count_ = 0;  // (not a type the keys' stores may change)
    __m128d sum_ = _mm_setzero_pd();
    __m128d sumsq_ = _mm_setzero_pd();
};

// The smallest rank whose height, read through Heapsort's order, lies above 2 m; 0 when
// there is none.
std::int32_t StartRank(const EchoSample& sample) {
    for (std::int32_t r = 1; r <= sample.n; ++r) {
        const std::int32_t position = sample.order[static_cast<std::size_t>(r - 1)];
        if (position < 1 || position > sample.n) continue;
        if (sample.heights[static_cast<std::size_t>(position - 1)] > kHeightThreshold) return r;
    }
    return 0;
}

bool OrderIsUsable(const EchoSample& sample) {
    const auto n = static_cast<std::size_t>(sample.n);
    if (sample.heights.size() < n || sample.order.size() < n) return false;
    for (std::size_t r = 0; r < n; ++r) {
        const std::int32_t position = sample.order[r];
        if (position < 1 || position > sample.n) return false;
    }
    return true;
}

// Sorts the sample: the heights above 2 m in ascending order and the first rank above
// 2 m. Heapsort (with its message) where the radix sort does not give its values.
void SortSample(EchoSample& sample, UserInterface& ui, HeightSortScratch& sort) {
    if (const auto low = RadixSortAbove(sample.n, sample.heights, kHeightThreshold, sample.sorted_above, sort)) {
        sample.start_rank = sample.sorted_above.empty() ? 0 : static_cast<std::int32_t>(*low) + 1;
        return;
    }
    sample.order.assign(static_cast<std::size_t>(sample.n), 0);
    Heapsort(sample.n, sample.heights, sample.order, ui);
    sample.start_rank = StartRank(sample);
    if (sample.start_rank < 1 || !OrderIsUsable(sample)) return;
    for (std::int32_t r = sample.start_rank; r <= sample.n; ++r) {
        const std::int32_t position = sample.order[static_cast<std::size_t>(r - 1)];
        sample.sorted_above.push_back(sample.heights[static_cast<std::size_t>(position - 1)]);
    }
}

double Mean(const EchoSample& sample) {
    if (sample.above_count < 1) return kUndefined;
    return sample.above_sum / static_cast<double>(sample.above_count);
}

double Cover(const EchoSample& sample) {
    if (sample.n < 1) return kUndefined;
    return static_cast<double>(sample.above_count) / static_cast<double>(sample.n);
}

// The sample variance of the last-echo heights above 2 m, from the sums themselves.
// Undefined below two heights; a value below zero can only come from rounding and counts as 0.
double LastEchoVariance(const EchoSample& sample) {
    if (sample.above_count < 2) return kUndefined;
    const double count = static_cast<double>(sample.above_count);
    const std::int64_t pairs = std::int64_t{sample.above_count} * (std::int64_t{sample.above_count} - 1);
    const double variance =
        (count * sample.above_sumsq - sample.above_sum * sample.above_sum) / static_cast<double>(pairs);
    return variance < 0.0 ? 0.0 : variance;
}

}  // namespace

HeightStatistics ComputeHeightStatistics(const PlotHeights& record, UserInterface& ui) {
    HeightStatistics stats;
    HeightSortScratch sort;
    ComputeHeightStatistics(record, ui, stats, sort);
    return stats;
}

namespace {

// The features of `stats` once both samples are sorted; `pulse_count` is the record's.
void SummariseSorted(std::int64_t pulse_count, UserInterface& ui, HeightStatistics& stats) {
    const double variance = LastEchoVariance(stats.last);
    stats.hf_mean = Mean(stats.first);
    stats.hl_mean = Mean(stats.last);
    stats.hl_cv = std::sqrt(variance) / stats.hl_mean;
    stats.f_cover = Cover(stats.first);
    stats.l_cover = Cover(stats.last);

    if (stats.first.start_rank == 0 || stats.first.start_rank >= pulse_count) {
        ui.ShowMessage(kPercentileProblemMessage);
    }
}

}  // namespace

void ComputeHeightStatistics(const PlotHeights& record, UserInterface& ui, HeightStatistics& stats,
                             HeightSortScratch& sort) {
    ResetSample(stats.first, record.first_count);
    ResetSample(stats.last, record.last_count);

    // Both samples in one pass over the filed pulses, in filing order.
    const auto entries = static_cast<std::size_t>(std::max<std::int32_t>(record.pulse_count, 0));
    const std::size_t count = std::min(entries, record.entries.size());
    SampleFiller first(stats.first);
    SampleFiller last(stats.last);
    const FiledHeights* filed = record.entries.data();
    for (std::size_t i = 0; i < count; ++i) {
        const FiledHeights& entry = filed[i];
        if (entry.first_in_sample) first.Add(entry.first_h);
        if (entry.last_in_sample) last.AddWithSquare(entry.last_h);
    }
    first.Store();
    last.Store();
    SortSample(stats.first, ui, sort);
    SortSample(stats.last, ui, sort);
    SummariseSorted(record.pulse_count, ui, stats);
}

namespace {

// Calls first(height) for each height of the parts' first-echo samples and last(height)
// for each of their last-echo samples, each in filing order, the two side by side so that
// their chains of additions overlap.
template <class First, class Last>
void ForEachHeight(std::span<const CircleSamples* const> parts, First&& first, Last&& last) {
    std::size_t fp = 0, lp = 0;  // the parts and positions the two have reached
    std::size_t fi = 0, li = 0;
    const std::size_t count = parts.size();
    while (true) {
        while (fp < count && fi >= parts[fp]->first.size()) ++fp, fi = 0;
        while (lp < count && li >= parts[lp]->last.size()) ++lp, li = 0;
        if (fp == count || lp == count) break;
        const float* f = parts[fp]->first.data() + fi;
        const float* l = parts[lp]->last.data() + li;
        const std::size_t run = std::min(parts[fp]->first.size() - fi, parts[lp]->last.size() - li);
        for (std::size_t i = 0; i < run; ++i) {
            first(f[i]);
            last(l[i]);
        }
        fi += run;
        li += run;
    }
    for (; fp < count; ++fp, fi = 0) {
        for (std::size_t i = fi; i < parts[fp]->first.size(); ++i) first(parts[fp]->first[i]);
    }
    for (; lp < count; ++lp, li = 0) {
        for (std::size_t i = li; i < parts[lp]->last.size(); ++i) last(parts[lp]->last[i]);
    }
}

// One sample of the parts, its heights in filing order, sorted as SortSample sorts it.
void FillAndSortSample(std::span<const CircleSamples* const> parts, bool last_echoes, EchoSample& sample,
                       UserInterface& ui, HeightSortScratch& sort) {
    ResetSample(sample, sample.n);
    SampleFiller filler(sample);
    for (const CircleSamples* part : parts) {
        for (const float height : last_echoes ? part->last : part->first) {
            if (last_echoes) {
                filler.AddWithSquare(height);
            } else {
                filler.Add(height);
            }
        }
    }
    filler.Store();
    SortSample(sample, ui, sort);
}

// The sample (of heights without a NaN or a -0) sorted from its keys when a height lies
// above 2 m and the radix sort takes its size (the sample then holds no heights:
// sorted_above holds every one above 2 m); else filled and sorted from the parts.
void SortFromKeys(std::span<const CircleSamples* const> parts, bool last_echoes, const KeyFiller& filler,
                  std::vector<std::uint32_t>& keys, EchoSample& sample, UserInterface& ui, HeightSortScratch& sort) {
    if (!RadixSortsSize(sample.n) || filler.count() == 0) {
        FillAndSortSample(parts, last_echoes, sample, ui, sort);
        return;
    }
    filler.Store(sample, keys);
    SortHeightKeys(keys, sample.sorted_above, sort);
    sample.start_rank = sample.n - filler.count() + 1;
}

}  // namespace

void ComputeHeightStatistics(std::span<const CircleSamples* const> parts, UserInterface& ui, HeightStatistics& stats,
                             HeightSortScratch& sort) {
    std::int64_t pulse_count = 0;
    std::size_t first_count = 0;
    std::size_t last_count = 0;
    bool unsortable = false;
    for (const CircleSamples* part : parts) {
        pulse_count += part->pulse_count;
        first_count += part->first.size();
        last_count += part->last.size();
        unsortable |= part->unsortable;
    }
    ResetCounts(stats.first, static_cast<std::int32_t>(first_count));
    ResetCounts(stats.last, static_cast<std::int32_t>(last_count));
    stats.first.heights.clear();
    stats.last.heights.clear();
    if (unsortable) {
        // A NaN or a -0 among the parts' heights (rare): both samples the long way.
        FillAndSortSample(parts, false, stats.first, ui, sort);
        FillAndSortSample(parts, true, stats.last, ui, sort);
    } else {
        // Both samples' sums and keys in one pass, in filing order.
        KeyFiller first(sort.keys, first_count);
        KeyFiller last(sort.last_keys, last_count);
        ForEachHeight(
            parts, [&](float height) { first.Add(height); }, [&](float height) { last.AddWithSquare(height); });
        SortFromKeys(parts, false, first, sort.keys, stats.first, ui, sort);
        SortFromKeys(parts, true, last, sort.last_keys, stats.last, ui, sort);
    }
    SummariseSorted(pulse_count, ui, stats);
}

HeightStatistics ComputeHeightStatistics(const PlotRecord& record, UserInterface& ui) {
    return ComputeHeightStatistics(HeightsOf(record), ui);
}

}  // namespace kuvo3
