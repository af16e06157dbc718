#pragma once

#include <string>
#include <vector>

#include "estimation/cumulative_percentiles.h"
#include "estimation/stand_attributes.h"
#include "pulses/plot_heights.h"

namespace kuvo3 {

// One plot's statistics, percentiles and models, computed away from the user interface:
// the attributes and the messages the computation showed, in order.
struct PlotEstimate {
    StandAttributes attributes;
    std::vector<std::string> messages;
};

PlotEstimate EstimatePlot(const PlotHeights& record, const PercentileLevels& levels);

}  // namespace kuvo3
