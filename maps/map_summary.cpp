/*
 * Gathers per-layer statistics of pixel values and writes them as CSV text. Values are added one
 * at a time or as whole summaries merged together, and MapSummaryText turns the totals into one
 * row per layer, followed by rows of quality counts when given.
 */
#include "maps/map_summary.h"

#include <algorithm>
#include <cmath>

#include "common/number_format.h"

namespace kuvo3 {

void LayerSummary::Add(float value) {
    if (std::isnan(value)) {
        ++nodata;
        return;
    }
    const double v = value;
    // The first value replaces whatever min and max held, so they mean something only once valued
    // is above zero; it must therefore be incremented last.
    min = valued == 0 ? v : std::min(min, v);
    max = valued == 0 ? v : std::max(max, v);
    sum += v;
    ++valued;
}

void LayerSummary::Add(const LayerSummary& other) {
    // A summary without values has no real min or max to merge, but its nodata count still adds up
    // below.
    if (other.valued > 0) {
        min = valued == 0 ? other.min : std::min(min, other.min);
        max = valued == 0 ? other.max : std::max(max, other.max);
    }
    sum += other.sum;
    valued += other.valued;
    nodata += other.nodata;
}

std::string MapSummaryText(const MapSummary& summary, double cell, const std::vector<MapLayer>& layers,
                           const std::optional<QualityCounts>& quality) {
    std::string text = "layer,unit,mean,min,max,pixels_with_values,nodata_pixels,area_with_values_ha\r\n";
    for (std::size_t i = 0; i < layers.size() && i < summary.size(); ++i) {
        const LayerSummary& s = summary[i];
        // Leaves the field blank for a layer without values, rather than showing a zero that looks
        // measured.
        const auto number = [&](double value) { return s.valued > 0 ? FormatNumber(value, "0.000") : std::string(); };
        // Square metres to hectares: 1000 pixels of 16 m cover 256000 m2, or 25.60 ha.
        const double area_ha = static_cast<double>(s.valued) * cell * cell / 10000.0;
        text += std::string(layers[i].name) + "," + std::string(layers[i].unit) + "," +
                number(s.sum / static_cast<double>(std::max<std::int64_t>(s.valued, 1))) + "," + number(s.min) + "," +
                number(s.max) + "," + std::to_string(s.valued) + "," + std::to_string(s.nodata) + "," +
                FormatNumber(area_ha, "0.00") + "\r\n";
    }
    if (quality) {
        // Indexed by bit, so the order must follow the quality counts, with a name for each.
        static constexpr const char* kFlagNames[] = {"quality_edge", "quality_few_pulses", "quality_open_land",
                                                     "quality_implausible"};
        for (std::size_t bit = 0; bit < quality->pixels.size(); ++bit) {
            const std::int64_t pixels = quality->pixels[bit];
            // The empty fields keep the count under pixels_with_values and the area under the last
            // heading.
            text += std::string(kFlagNames[bit]) + ",pixels,,,," + std::to_string(pixels) + ",," +
                    FormatNumber(static_cast<double>(pixels) * cell * cell / 10000.0, "0.00") + "\r\n";
        }
    }
    return text;
}

}  // namespace kuvo3
