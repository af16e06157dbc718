#pragma once

#include <vector>

namespace kuvo3 {

// A pulse with both echoes' heights above the terrain model.
struct Pulse {
    bool first_in_sample = false;
    double first_x = 0;
    double first_y = 0;
    float first_z = 0;
    float first_h = 0;
    bool last_in_sample = false;
    double last_x = 0;
    double last_y = 0;
    float last_z = 0;
    float last_h = 0;
};

// A pulse's two heights above the terrain, side by side: a circle reads both at once.
struct EchoHeights {
    float first = 0;
    float last = 0;
};

using Pulses = std::vector<Pulse>;

}  // namespace kuvo3
