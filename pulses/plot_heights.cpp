/*
 * Cuts a full plot record down to heights and marks, splits those into the two samples, and joins
 * a later batch of heights to an earlier one, keeping filing order throughout.
 */
#include "pulses/plot_heights.h"

#include <utility>

namespace kuvo3 {

PlotHeights HeightsOf(const PlotRecord& record) {
    PlotHeights heights;
    heights.pulse_count = record.pulse_count;
    heights.first_count = record.first_count;
    heights.last_count = record.last_count;
    heights.entries.reserve(record.pulse_list.size());
    for (const Pulse& pulse : record.pulse_list) {
        heights.entries.push_back({pulse.first_h, pulse.last_h, pulse.first_in_sample, pulse.last_in_sample});
    }
    return heights;
}

void SamplesOf(const PlotHeights& record, CircleSamples& samples) {
    // The loop only appends and can only raise the flag, so an earlier record's samples must go
    // first.
    ClearSamples(samples);
    samples.pulse_count = record.pulse_count;
    for (const FiledHeights& entry : record.entries) {
        // An entry with both marks goes into both samples: 3 pulses can give 6 heights.
        if (entry.first_in_sample) samples.first.push_back(entry.first_h);
        if (entry.last_in_sample) samples.last.push_back(entry.last_h);
        samples.unsortable |= UnsortableHeight(entry.first_h) || UnsortableHeight(entry.last_h);
    }
}

void AppendHeights(PlotHeights& record, PlotHeights&& more) {
    record.pulse_count += more.pulse_count;
    record.first_count += more.first_count;
    record.last_count += more.last_count;
    if (record.entries.empty()) {
        // Takes over the array without copying entries; room reserved in the empty record is not
        // kept.
        record.entries = std::move(more.entries);
    } else {
        record.entries.insert(record.entries.end(), more.entries.begin(), more.entries.end());
    }
}

}  // namespace kuvo3
