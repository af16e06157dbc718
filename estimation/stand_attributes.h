#pragma once

#include <string>

#include "estimation/cumulative_percentiles.h"

namespace kuvo3 {

// The five estimates of a plot. An estimate that could not be computed (an undefined
// input, an input outside the model's limits, a result that is not a finite number) is NaN.
struct StandAttributes {
    double Vol = 0;
    double G = 0;
    double N = 0;
    double HGM = 0;
    double DGM = 0;
};

// The estimates of the fixed models.
StandAttributes EstimateStandAttributes(const PlotFeatures& features);

// The message for a plot whose estimates are not all computed, naming the plot (as
// `plot_text`) and the empty estimates; empty when all five are computed.
std::string EmptyEstimatesMessage(const std::string& plot_text, const StandAttributes& attributes);

}  // namespace kuvo3
