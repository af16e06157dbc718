/*
 * Refits one attribute's stand model to field plots by least squares and measures it beside the
 * fixed model on the same plots. UsableSample has to pass each plot first, because
 * CalibrateAttribute transforms the values without testing them again. The samples become a design
 * matrix with an intercept column, which is checked and then solved on the transformed scale. The
 * coefficients go back through EstimateAttribute for the fitted figures, while residuals and
 * leverages give the leave-one-out figures without refitting. A refusal returns early with only
 * the fixed model's figures filled.
 */
#include "calibration/calibrate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calibration/least_squares.h"
#include "common/message_text.h"

namespace kuvo3::calibration {
namespace {

// The cast relies on both enumerations numbering the attributes alike; reordering one of them
// would label the figures with the wrong attribute.
validation::AttributeAccuracy Figures(ModelAttribute attribute, std::vector<validation::PairedValue> pairs) {
    validation::AttributeAccuracy accuracy;
    accuracy.attribute = static_cast<validation::Attribute>(attribute);
    accuracy.measured = true;
    accuracy.pairs = std::move(pairs);
    validation::ComputeFigures(accuracy);
    return accuracy;
}

// The ranges of the features the model reads, each once, in the order of the terms.
std::vector<FeatureRange> RangesOf(const ModelForm& form, const std::vector<CalibrationSample>& samples) {
    std::vector<FeatureRange> ranges;
    for (const ModelTerm& term : form.terms) {
        // Two terms may read the same feature through different transforms; the range is of the
        // untransformed feature, so one entry serves both.
        if (std::any_of(ranges.begin(), ranges.end(), [&](const FeatureRange& r) { return r.feature == term.feature; })) {
            continue;
        }
        // The range starts inverted so that the first sample sets both ends: 12 gives 12 to 12,
        // and a following 18 gives 12 to 18.
        FeatureRange range{term.feature, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const CalibrationSample& sample : samples) {
            const double x = FeatureValue(sample.features, term.feature);
            range.min = std::min(range.min, x);
            range.max = std::max(range.max, x);
        }
        ranges.push_back(range);
    }
    return ranges;
}

}  // namespace

// Stops at the first failure, features before response, so a plot adds to one counter at most. A
// plot that fails on both sides counts as undefined_feature.
bool UsableSample(const ModelForm& form, const CalibrationSample& sample, CalibrationLeftOut& left_out) {
    for (const ModelTerm& term : form.terms) {
        if (!InTransformDomain(term.transform, FeatureValue(sample.features, term.feature))) {
            ++left_out.undefined_feature;
            return false;
        }
    }
    // The finite test turns away a NaN or infinite field value whatever the transform accepts.
    if (!InTransformDomain(form.response, sample.observed) || !std::isfinite(sample.observed)) {
        ++left_out.outside_response;
        return false;
    }
    return true;
}

AttributeCalibration CalibrateAttribute(ModelAttribute attribute, const std::vector<CalibrationSample>& samples) {
    const ModelForm& form = FormOf(attribute);
    const std::string name(ModelAttributeName(attribute));
    AttributeCalibration result;
    result.attribute = attribute;

    // The fixed model on the same plots.
    std::vector<validation::PairedValue> fixed_pairs;
    const StandModel& fixed = FixedStandModels().models[static_cast<std::size_t>(attribute)];
    for (const CalibrationSample& s : samples) {
        const double estimate = EstimateAttribute(form, fixed, s.features);
        // A plot without an estimate is dropped from the figures, so their n can be smaller than
        // the number of samples.
        if (!std::isnan(estimate)) fixed_pairs.push_back({s.plot, s.observed, estimate, std::nullopt});
    }
    result.fixed = Figures(attribute, std::move(fixed_pairs));

    const std::size_t n = samples.size();
    // A form with 4 coefficients needs 12 plots.
    const std::size_t needed = 3 * CoefficientCount(form);
    if (n < needed) {
        result.refusal = name + ": " + std::to_string(n) + " plots can be used, fewer than the " + std::to_string(needed) +
                         " that its " + std::to_string(CoefficientCount(form)) +
                         " coefficients need (three plots per coefficient); " + name + " keeps the fixed model.";
        return result;
    }

    // One column for the intercept and one per term, stored row by row. With two terms p is 3, so
    // row 4 has its intercept at index 12 and its terms at 13 and 14.
    const std::size_t p = form.terms.size() + 1;
    Design design{n, p, std::vector<double>(n * p)};
    std::vector<double> y(n);
    for (std::size_t r = 0; r < n; ++r) {
        design.values[r * p] = 1.0;
        for (std::size_t k = 0; k < form.terms.size(); ++k) {
            const ModelTerm& term = form.terms[k];
            design.values[r * p + k + 1] = ApplyTransform(term.transform, FeatureValue(samples[r].features, term.feature));
        }
        y[r] = ApplyTransform(form.response, samples[r].observed);
    }
    // A constant column is a multiple of the intercept column, so the solver could not tell them
    // apart. Catching it before the condition number lets the message name the predictor. Values
    // are compared exactly, after the transform.
    for (std::size_t k = 0; k < form.terms.size(); ++k) {
        bool constant = true;
        for (std::size_t r = 1; r < n && constant; ++r) constant = design.at(r, k + 1) == design.at(0, k + 1);
        if (constant) {
            result.refusal = name + ": the predictor " + TermText(form.terms[k]) + " takes one value (" +
                             MessageNumber(design.at(0, k + 1)) + ") on all " + std::to_string(n) +
                             " plots, so its coefficient cannot be fitted; " + name + " keeps the fixed model.";
            return result;
        }
    }
    const double condition = ScaledConditionNumber(design);
    const LeastSquaresFit fit = FitLeastSquares(design, y);
    // Written as a negated comparison so that a NaN condition number is refused too.
    if (!fit.solved || !(condition <= kRefusedCondition)) {
        result.refusal = name + ": the predictors are linearly dependent on these plots (condition number " +
                         (std::isfinite(condition) ? MessageNumber(std::round(condition)) : std::string("infinite")) +
                         "), so the fit is singular or badly conditioned; " + name + " keeps the fixed model.";
        return result;
    }
    if (condition > kCollinearCondition) {
        result.notes.push_back(name + ": the predictors are nearly collinear on these plots (condition number " +
                               MessageNumber(std::round(condition)) + "); its coefficients are uncertain.");
    }

    // n - p is an unsigned subtraction and relies on the minimum of plots checked above. With 20
    // plots, 3 coefficients and an sse of 3.4, df is 17 and the variance 0.2, on the transformed
    // scale.
    const double df = static_cast<double>(n - p);
    const double variance = fit.sse / df;
    // The model must be filled before the loop below, which estimates the plots with it.
    result.model.coefficients = fit.coefficients;
    result.model.residual_variance = variance;

    std::vector<validation::PairedValue> fitted_pairs;
    std::vector<validation::PairedValue> loo_pairs;
    for (std::size_t r = 0; r < n; ++r) {
        const CalibrationSample& s = samples[r];
        const double estimate = EstimateAttribute(form, result.model, s.features);
        if (!std::isnan(estimate)) fitted_pairs.push_back({s.plot, s.observed, estimate, std::nullopt});
        // Left out: the prediction of the fit without this plot, and that fit's residual
        // variance, from the plot's residual and leverage.
        const double keep = 1.0 - fit.leverages[r];
        // A leverage near 1 would make the divisions by keep blow up, and n - p below 2 would
        // leave no degrees of freedom for the fit without the plot. The fitted pair is already
        // stored by then.
        if (!(keep > 1e-12) || n - p < 2) continue;
        const double e = fit.residuals[r];
        // With y = 3.0, e = 0.2 and leverage 0.2, keep is 0.8 and the prediction 3.0 - 0.25 =
        // 2.75, against 2.8 in the full fit. With sse 3.4 and df 17 the variance is (3.4 - 0.05) /
        // 16, about 0.209. The lower bound of 0 absorbs rounding when the remaining sse is almost
        // nothing.
        const double prediction = y[r] - e / keep;
        const double loo_variance = std::max(0.0, (fit.sse - e * e / keep) / (df - 1.0));
        const double loo_estimate = BackTransform(form.response, prediction, loo_variance);
        if (!std::isnan(loo_estimate)) loo_pairs.push_back({s.plot, s.observed, loo_estimate, std::nullopt});
    }
    result.fitted = Figures(attribute, std::move(fitted_pairs));
    result.left_one_out = Figures(attribute, std::move(loo_pairs));
    if (result.left_one_out.n < static_cast<int>(n)) {
        result.notes.push_back(name + ": " + std::to_string(n - static_cast<std::size_t>(result.left_one_out.n)) +
                               " plots alone decide a coefficient and have no leave-one-out estimate.");
    }

    ModelFit model_fit;
    model_fit.n = n;
    model_fit.r2 = result.fitted.r2;
    model_fit.rmse = result.fitted.rmse;
    model_fit.loo_rmse = result.left_one_out.rmse;
    model_fit.condition = condition;
    model_fit.ranges = RangesOf(form, samples);
    result.model.fit = std::move(model_fit);
    return result;
}

}  // namespace kuvo3::calibration
