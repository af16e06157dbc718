/*
 * Turns the circle samples gathered tile by tile into one pixel's values: the tiles that were read
 * are estimated together as one plot, then the fit ranges and the circle's quality are judged from
 * that estimate.
 */
#include "maps/virtual_plot.h"

#include <cmath>
#include <vector>

#include "estimation/plot_estimate.h"
#include "maps/pixel_quality.h"

namespace kuvo3 {

PixelValues EstimateVirtualPlot(std::span<const CircleSamples* const> parts, const PercentileLevels& levels,
                                MessageTally& messages, VirtualPlotScratch& scratch, const StandModels& models) {
    PixelValues values;
    // Past this test `read` holds at least the centre's part.
    if (parts.empty() || parts.front() == nullptr) {
        values.attributes = StandAttributes{NAN, NAN, NAN, NAN, NAN};
        values.pulses = NAN;
        values.outside_fit = NAN;
        values.quality = kEdgeFlag;
        return values;
    }
    // The parts of the tiles read, in their order.
    std::vector<const CircleSamples*>& read = scratch.parts;
    read.clear();
    for (const CircleSamples* part : parts) {
        if (part != nullptr) read.push_back(part);
    }
    // With three parts and one nullptr, two are read: the estimate still uses both, but the circle
    // counts as incomplete.
    const bool whole_circle = read.size() == parts.size();
    const PlotEstimate estimate = EstimatePlot(read, levels, models, scratch.estimate);
    for (const std::string& message : estimate.messages) messages.ShowMessage(message);
    values.attributes = estimate.attributes;
    std::int64_t pulse_count = 0;
    for (const CircleSamples* part : read) pulse_count += part->pulse_count;
    values.pulses = static_cast<double>(pulse_count);
    values.outside_fit = NAN;
    for (std::size_t a = 0; a < kModelAttributeCount; ++a) {
        if (!models.calibrated[a] || !models.models[a].fit) continue;
        // Only the first fitted model turns NaN into 0, so a 1 set by an earlier model stays.
        if (std::isnan(values.outside_fit)) values.outside_fit = 0;
        if (!WithinFitRanges(models.models[a], estimate.features)) values.outside_fit = 1;
    }
    // Must follow EstimatePlot, which fills the statistics in the scratch for this pixel.
    JudgeCircle(values, scratch.estimate.statistics, whole_circle);
    return values;
}

}  // namespace kuvo3
