#pragma once

#include <optional>
#include <string>
#include <vector>

#include "estimation/stand_models.h"
#include "validation/accuracy.h"

namespace kuvo3::calibration {

// One field plot of an attribute's fit: its laser features and the field value.
struct CalibrationSample {
    long long plot = 0;
    PlotFeatures features;
    double observed = 0;
};

// Why field plots were left out of an attribute's fit.
struct CalibrationLeftOut {
    int no_features = 0;        // no line of the features file for the plot
    int undefined_feature = 0;  // a feature the model reads is undefined or outside its transform
    int outside_response = 0;   // the field value cannot be transformed (0 or less for ln, below 0 for sqrt)
};

// The designs refused above this condition number (columns scaled to unit length), and
// the ones reported as nearly collinear above the other.
inline constexpr double kRefusedCondition = 1e8;
inline constexpr double kCollinearCondition = 1e3;

// An attribute's calibration: the refitted model with the figures, on the attribute's own
// scale and on the same plots, of the fixed model, of the calibrated model in the fit,
// and of the calibrated model left out one plot at a time (each plot estimated by the fit
// of the others, with their residual variance).
struct AttributeCalibration {
    ModelAttribute attribute = ModelAttribute::Vol;
    std::optional<std::string> refusal;  // why there is no calibrated model
    std::vector<std::string> notes;
    StandModel model;                    // with its fit, when not refused
    validation::AttributeAccuracy fixed;
    validation::AttributeAccuracy fitted;
    validation::AttributeAccuracy left_one_out;
    CalibrationLeftOut left_out;
};

// Fits the attribute's model, in the form of the fixed one, to the samples. The samples
// must lie within the model's domain (see UsableSample). Refused, with a message naming
// the attribute, when there are fewer than three plots per coefficient, when a predictor
// takes one value on every plot, or when the design is singular or badly conditioned.
AttributeCalibration CalibrateAttribute(ModelAttribute attribute, const std::vector<CalibrationSample>& samples);

// Whether a plot can count in the attribute's fit; else the reason is counted in `left_out`.
bool UsableSample(const ModelForm& form, const CalibrationSample& sample, CalibrationLeftOut& left_out);

}  // namespace kuvo3::calibration
