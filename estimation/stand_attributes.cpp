/*
 * Estimates a plot's attributes with the fixed models when the caller passes none, and words the
 * message naming the estimates that are NaN.
 */
#include "estimation/stand_attributes.h"

#include <cmath>
#include <utility>

#include "estimation/stand_models.h"

namespace kuvo3 {

StandAttributes EstimateStandAttributes(const PlotFeatures& features) {
    return EstimateStandAttributes(features, FixedStandModels());
}

std::string EmptyEstimatesMessage(const std::string& plot_text, const StandAttributes& attributes) {
    const std::pair<const char*, double> estimates[] = {
        {"Vol", attributes.Vol}, {"G", attributes.G}, {"N", attributes.N},
        {"HGM", attributes.HGM}, {"DGM", attributes.DGM},
    };
    std::string names;
    int empty = 0;
    for (const auto& [name, value] : estimates) {
        if (!std::isnan(value)) continue;
        if (empty > 0) names += ", ";
        names += name;
        ++empty;
    }
    // An empty text means that there is nothing to report. With Vol and N empty for plot 7, the
    // message starts "Plot 7: Vol, N left empty" and ends "these estimates."
    if (empty == 0) return std::string();
    return "Plot " + plot_text + ": " + names + " left empty; the plot's laser features do not allow " +
           (empty == 1 ? "this estimate." : "these estimates.");
}

}  // namespace kuvo3
