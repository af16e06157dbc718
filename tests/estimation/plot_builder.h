#pragma once

#include <cstdint>
#include <vector>

#include "pulses/plot_record.h"

namespace kuvo3::testing {

// One filed pulse of a hand-made plot record: its two heights and its two sample marks.
struct Entry {
    float first_h;
    float last_h;
    bool in_first;
    bool in_last;
};

// A plot record holding `entries` in order, its counts taken from the marks.
inline PlotRecord MakePlotRecord(const std::vector<Entry>& entries) {
    PlotRecord record;
    for (const Entry& e : entries) {
        Pulse pulse;
        pulse.first_h = e.first_h;
        pulse.last_h = e.last_h;
        pulse.first_in_sample = e.in_first;
        pulse.last_in_sample = e.in_last;
        record.pulse_list.push_back(pulse);
        ++record.pulse_count;
        if (e.in_first) ++record.first_count;
        if (e.in_last) ++record.last_count;
    }
    return record;
}

// A record whose entries are in both samples with the same height for both echoes.
inline PlotRecord MakeBothSamplesRecord(const std::vector<float>& heights) {
    std::vector<Entry> entries;
    for (float h : heights) entries.push_back({h, h, true, true});
    return MakePlotRecord(entries);
}

}  // namespace kuvo3::testing
