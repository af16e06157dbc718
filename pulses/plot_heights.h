#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <vector>

#include "common/large_vector.h"
#include "pulses/plot_record.h"

namespace kuvo3 {

// One filed pulse as the plot statistics read it: both echoes' heights above the
// terrain and the two sample marks.
struct FiledHeights {
    float first_h = 0;
    float last_h = 0;
    bool first_in_sample = false;
    bool last_in_sample = false;
};

// What the run keeps of one plot number: the counters of its plot record and, while a
// later line may still need them, its filed pulses' heights in filing order.
struct PlotHeights {
    std::int32_t pulse_count = 0;
    std::int32_t first_count = 0;  // entries with first_in_sample set
    std::int32_t last_count = 0;   // entries with last_in_sample set
    std::vector<FiledHeights> entries;
};

// Files a pulse with the heights `first_h` and `last_h` whose first and/or last echo lies
// inside the plot (AddPulseToPlot's counts and crossed marks: a last echo inside marks it
// for the first-echo sample, a first echo inside for the last-echo sample).
inline void FileHeights(PlotHeights& record, bool inside_first, bool inside_last, float first_h, float last_h) {
    ++record.pulse_count;
    if (inside_first) ++record.last_count;
    if (inside_last) ++record.first_count;
    record.entries.push_back({first_h, last_h, inside_last, inside_first});
}

// What a circle filed of one tile as its statistics read it: the heights of its two
// samples in filing order (first: the first-echo heights of the pulses whose last echo
// lies inside; last: the last-echo heights of those whose first echo does), and the number
// of pulses filed. A third less memory than the entries of a record. The heights' arrays
// grow without being zeroed, for a reader that fills them in place.
struct CircleSamples {
    std::int32_t pulse_count = 0;
    LargeVector<float> first;
    LargeVector<float> last;
    // A pulse filed has a height that is UnsortableHeight (in a sample or not): its samples
    // are sorted the long way.
    bool unsortable = false;
};

// Whether a height keeps a sample from being sorted by its bit patterns: a NaN (whose
// place only Heapsort's moves decide) or a -0 (beside +0).
inline bool UnsortableHeight(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return ((bits & 0x7FFFFFFFU) > 0x7F800000U) | (bits == 0x80000000U);
}

// Empties `samples`, keeping their memory.
inline void ClearSamples(CircleSamples& samples) {
    samples.pulse_count = 0;
    samples.first.clear();
    samples.last.clear();
    samples.unsortable = false;
}

// The samples of `record` into `samples` (its memory kept).
void SamplesOf(const PlotHeights& record, CircleSamples& samples);

// Appends `more` (filed after what `record` holds) to `record`.
void AppendHeights(PlotHeights& record, PlotHeights&& more);

// The plot records of a run, by whole plot number (see PlotRecordNumber); a record is
// created empty at its number's first use.
using Plots = std::map<double, PlotHeights>;

// The heights and marks of a full plot record, entry for entry.
PlotHeights HeightsOf(const PlotRecord& record);

}  // namespace kuvo3
