#include "maps/virtual_plot.h"

#include <cmath>
#include <vector>

#include "estimation/plot_estimate.h"

namespace kuvo3 {

PixelValues EstimateVirtualPlot(double centre_x, double centre_y, std::span<const NormalizedTile* const> tiles,
                                const PercentileLevels& levels, MessageTally& messages, VirtualPlotScratch& scratch,
                                const StandModels& models) {
    PixelValues values;
    if (tiles.empty() || tiles.front() == nullptr) {
        values.attributes = StandAttributes{NAN, NAN, NAN, NAN, NAN};
        values.pulses = NAN;
        return values;
    }
    PlotHeights& record = scratch.record;
    record.pulse_count = record.first_count = record.last_count = 0;
    record.entries.clear();
    for (const NormalizedTile* tile : tiles) {
        if (tile != nullptr) GatherCircle(*tile, centre_x, centre_y, record, scratch.circle);
    }
    const PlotEstimate estimate = EstimatePlot(record, levels, models);
    for (const std::string& message : estimate.messages) messages.ShowMessage(message);
    values.attributes = estimate.attributes;
    values.pulses = record.pulse_count;
    return values;
}

}  // namespace kuvo3
