/*
 * Builds the comma-separated header and plot lines of a features table. Both walk kModelFeatures
 * in the same order, which keeps values under their names.
 */
#include "estimation/features_file.h"

#include <cmath>

#include "common/message_text.h"
#include "common/number_format.h"
#include "estimation/stand_models.h"

namespace kuvo3 {

std::string FeaturesHeaderLine() {
    std::string line = "plot,X,Y,n_first,n_last";
    for (ModelFeature feature : kModelFeatures) line += "," + std::string(ModelFeatureName(feature));
    return line + "\n";
}

std::string FormatFeaturesLine(double plot_number, double x, double y, const PlotEstimate* estimate) {
    std::string line = PlainDecimal(plot_number) + "," + ShortestDecimal(x) + "," + ShortestDecimal(y) + ",";
    // The prefix already ends in a comma, so one more leaves both sizes empty.
    if (estimate != nullptr) line += std::to_string(estimate->first_n) + "," + std::to_string(estimate->last_n);
    else line += ",";
    for (ModelFeature feature : kModelFeatures) {
        line += ",";
        // Skipped after the comma is written, so the column count stays the same.
        if (estimate == nullptr) continue;
        const double value = FeatureValue(estimate->features, feature);
        // Infinities are left empty too, like NaN.
        if (std::isfinite(value)) line += ShortestDecimal(value);
    }
    return line + "\n";
}

}  // namespace kuvo3
