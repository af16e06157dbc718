/*
 * Turns one map pixel into stand estimates: the pulses of its circle are gathered tile by tile
 * into a single record, EstimatePlot works on that record, and JudgeCircle runs last, on the
 * filled-in values. The record lives in the caller's scratch, so threads running at once need a
 * scratch each.
 */
#include "maps/virtual_plot.h"

#include <cmath>
#include <vector>

#include "estimation/plot_estimate.h"
#include "maps/pixel_quality.h"

namespace kuvo3 {

PixelValues EstimateVirtualPlot(double centre_x, double centre_y, std::span<const NormalizedTile* const> tiles,
                                const PercentileLevels& levels, MessageTally& messages, VirtualPlotScratch& scratch,
                                const StandModels& models) {
    PixelValues values;
    if (tiles.empty() || tiles.front() == nullptr) {
        values.attributes = StandAttributes{NAN, NAN, NAN, NAN, NAN};
        values.pulses = NAN;
        values.outside_fit = NAN;
        values.quality = kEdgeFlag;
        return values;
    }
    PlotHeights& record = scratch.record;
    // The scratch still holds the previous pixel's pulses, which would otherwise be counted again
    // here.
    record.pulse_count = record.first_count = record.last_count = 0;
    record.entries.clear();
    bool whole_circle = true;
    for (const NormalizedTile* tile : tiles) {
        if (tile != nullptr) {
            GatherCircle(*tile, centre_x, centre_y, record, scratch.circle);
        } else {
            whole_circle = false;
        }
    }
    const PlotEstimate estimate = EstimatePlot(record, levels, models, scratch.estimate);
    for (const std::string& message : estimate.messages) messages.ShowMessage(message);
    values.attributes = estimate.attributes;
    values.pulses = record.pulse_count;
    values.outside_fit = NAN;
    for (std::size_t a = 0; a < kModelAttributeCount; ++a) {
        if (!models.calibrated[a] || !models.models[a].fit) continue;
        // NaN becomes 0 at the first calibrated model with a fit. A 1 set by one model survives
        // later models that are within range, since it is no longer NaN.
        if (std::isnan(values.outside_fit)) values.outside_fit = 0;
        if (!WithinFitRanges(models.models[a], estimate.features)) values.outside_fit = 1;
    }
    JudgeCircle(values, record, whole_circle);
    return values;
}

}  // namespace kuvo3
