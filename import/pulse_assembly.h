#pragma once

#include <cstdint>
#include <vector>

#include "import/las_point.h"
#include "pulses/raw_pulse.h"

namespace kuvo3::import {

// One echo as the import keeps it: map coordinates and what tells its pulse apart.
struct Echo {
    double x = 0;
    double y = 0;
    double z = 0;
    double gps_time = 0;
    std::uint32_t order = 0;  // position in its file
    std::uint16_t point_source_id = 0;
    std::uint8_t scanner_channel = 0;
    std::uint8_t return_number = 0;
    std::uint8_t number_of_returns = 0;
};

// Why pulses were left out.
struct PulseDrops {
    std::uint64_t missing_first = 0;   // no return 1
    std::uint64_t missing_last = 0;    // no return numbered like the number of returns
    std::uint64_t inconsistent = 0;    // echoes disagree on the number of returns, a number
                                       // repeats, or one lies outside 1..number of returns
    std::uint64_t outside_grid = 0;    // first echo outside the tile grid
};

// The first and last echo of one complete pulse, in map coordinates. Its record's
// distance values depend on the nominal sensor, known only once every point is read.
struct PulseEchoes {
    double first_x = 0;
    double first_y = 0;
    double first_z = 0;
    double last_x = 0;
    double last_y = 0;
    double last_z = 0;
};

// Groups the echoes of one file into pulses (same GPS time, point source ID and scanner
// channel) and keeps each complete pulse's first echo (return 1) and last echo (the return
// numbered like the number of returns; a single return is both). Pulses come out in the
// file order of their first echoes; incomplete ones are counted in `drops`. Reorders `echoes`.
std::vector<PulseEchoes> AssemblePulseEchoes(std::vector<Echo>& echoes, PulseDrops& drops);

// A pulse's record: elevations rounded to single precision, and as distance values the
// distances from a nominal sensor at `sensor_height` straight above the first echo,
// rounded alike.
RawPulse PulseRecord(const PulseEchoes& pulse, double sensor_height);

// AssemblePulseEchoes, each pulse made a record with PulseRecord.
std::vector<RawPulse> AssemblePulses(std::vector<Echo>& echoes, double sensor_height, PulseDrops& drops);

}  // namespace kuvo3::import
