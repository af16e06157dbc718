#include "maps/virtual_plot.h"

#include <cmath>

#include "estimation/height_statistics.h"

namespace kuvo3 {

PixelValues EstimateVirtualPlot(double centre_x, double centre_y, std::span<const BandTile* const> tiles,
                                const PercentileLevels& levels, MessageTally& messages, VirtualPlotScratch& scratch) {
    PixelValues values;
    if (tiles.empty() || tiles.front() == nullptr) {
        values.attributes = StandAttributes{NAN, NAN, NAN, NAN, NAN};
        values.pulses = NAN;
        return values;
    }
    PlotRecord& record = scratch.record;
    record.pulse_count = record.first_count = record.last_count = 0;
    record.pulse_list.clear();
    for (const BandTile* tile : tiles) {
        if (tile != nullptr) tile->OfferCircle(centre_x, centre_y, record, scratch.candidates);
    }
    const HeightStatistics statistics = ComputeHeightStatistics(record, messages);
    const PercentileTable first_table = ComputeCumulativePercentiles(statistics.first, levels);
    const PercentileTable last_table = ComputeCumulativePercentiles(statistics.last, levels);
    values.attributes = EstimateStandAttributes(CollectPlotFeatures(statistics, first_table, last_table));
    values.pulses = record.pulse_count;
    return values;
}

}  // namespace kuvo3
