#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "estimation/cumulative_percentiles.h"
#include "estimation/height_statistics.h"
#include "estimation/stand_attributes.h"
#include "estimation/stand_models.h"
#include "pulses/plot_heights.h"

namespace kuvo3 {

// One plot's statistics, percentiles and models, computed away from the user interface:
// the attributes, the features they were computed from, the sizes of the two samples
// and the messages the computation showed, in order.
struct PlotEstimate {
    StandAttributes attributes;
    PlotFeatures features;
    std::int32_t first_n = 0;
    std::int32_t last_n = 0;
    std::vector<std::string> messages;
};

PlotEstimate EstimatePlot(const PlotHeights& record, const PercentileLevels& levels,
                          const StandModels& models = FixedStandModels());

// Working memory of EstimatePlot kept from plot to plot by a caller that estimates many
// in turn on one thread (a map's pixels): the samples and the sort's buffers.
struct PlotEstimateScratch {
    HeightStatistics statistics;
    HeightSortScratch sort;
};

// EstimatePlot with its working memory in `scratch`; the same estimate.
PlotEstimate EstimatePlot(const PlotHeights& record, const PercentileLevels& levels, const StandModels& models,
                          PlotEstimateScratch& scratch);

// The same for the record that parts filed one after the other make (a circle gathered
// tile by tile), from the parts' samples, without joining them.
PlotEstimate EstimatePlot(std::span<const CircleSamples* const> parts, const PercentileLevels& levels,
                          const StandModels& models, PlotEstimateScratch& scratch);

}  // namespace kuvo3
