#include "pulses/plot_heights.h"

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

}  // namespace kuvo3
