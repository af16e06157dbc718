#pragma once

#include <cstdint>
#include <vector>

#include "estimation/cumulative_percentiles.h"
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

// The features of the worked example of the stand attribute models; every percentile
// feature that the models do not read stays 0.
inline PlotFeatures WorkedExampleFeatures() {
    PlotFeatures f;
    f.hf[0] = 3.1;   // hf05
    f.hf[2] = 7.4;   // hf20
    f.hf[5] = 14.2;  // hf50
    f.hf[6] = 15.8;  // hf60
    f.hf[8] = 18.3;  // hf80
    f.pf[5] = 0.62;  // pf50
    f.hl[7] = 13.9;  // hl70
    f.pl[7] = 0.81;  // pl70
    f.hf_mean = 12.6;
    f.hl_mean = 10.4;
    f.hl_cv = 0.41;
    f.f_cover = 0.78;
    f.l_cover = 0.55;
    return f;
}

}  // namespace kuvo3::testing
