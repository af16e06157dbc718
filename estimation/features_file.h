#pragma once

#include <string>

#include "estimation/plot_estimate.h"

namespace kuvo3 {

// The header line of a features file: the plot number, its centre, the sizes of its two
// samples and the thirteen features the models read.
std::string FeaturesHeaderLine();

// A plot's features line (line end included): every number as the shortest text that
// reads back exactly, an undefined feature empty. Without an estimate (a plot whose tile
// could not be read) the sizes and features are empty.
std::string FormatFeaturesLine(double plot_number, double x, double y, const PlotEstimate* estimate);

}  // namespace kuvo3
