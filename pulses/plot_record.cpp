#include "pulses/plot_record.h"

#include <cmath>

#include "common/rounding.h"

namespace kuvo3 {
double PlotRecordNumber(double plot_number) { return RoundHalfEven(plot_number); }

void AddPulseToPlot(PlotRecord& record, double centre_x, double centre_y, const Pulse& pulse) {
    const bool inside_last = InsidePlot(pulse.last_x, pulse.last_y, centre_x, centre_y);
    const bool inside_first = InsidePlot(pulse.first_x, pulse.first_y, centre_x, centre_y);
    if (!inside_first && !inside_last) return;

    ++record.pulse_count;
    Pulse entry;
    // The marks cross over: a first echo inside puts the pulse's last echo in the
    // last-echo sample, a last echo inside puts its first echo in the first-echo sample.
    if (inside_first) {
        ++record.last_count;
        entry.last_in_sample = true;
    }
    if (inside_last) {
        ++record.first_count;
        entry.first_in_sample = true;
    }
    entry.last_x = pulse.last_x;
    entry.last_y = pulse.last_y;
    entry.last_z = pulse.last_z;
    entry.first_x = pulse.first_x;
    entry.first_y = pulse.first_y;
    entry.first_z = pulse.first_z;
    entry.last_h = pulse.last_h;
    entry.first_h = pulse.first_h;
    record.pulse_list.push_back(entry);
}

}  // namespace kuvo3
