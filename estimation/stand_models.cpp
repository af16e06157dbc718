/*
 * Estimates five stand attributes of a plot by linear formulas and writes those formulas out as
 * text. A form says which features are read, how they are transformed and where the intercept
 * joins the sum; a model supplies coefficients in the same term order, from the fixed set here or
 * from the caller. Feature values are checked against their transform's domain, weighted and
 * summed, and the sum is brought back from the response's scale, with NaN for an undefined result.
 * Enum values index the tables, so the orders of enums, names, forms and models must stay in step.
 */
#include "estimation/stand_models.h"

#include <cmath>
#include <limits>

namespace kuvo3 {
namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Index of each level position in the percentile feature arrays (position j at j - 1).
constexpr std::size_t k05 = 0;
constexpr std::size_t k20 = 2;
constexpr std::size_t k50 = 5;
constexpr std::size_t k60 = 6;
constexpr std::size_t k70 = 7;
constexpr std::size_t k80 = 8;

using F = ModelFeature;
using T = ModelTransform;

// FormOf picks a form by the enum value, so the entries stand in the order of ModelAttribute. The
// order of the terms decides which coefficient goes with which term, so changing it means changing
// MakeFixedModels too. The closing number is intercept_after: 1 puts b0 after the first term, 0
// puts it first.
const std::array<ModelForm, kModelAttributeCount>& Forms() {
    static const std::array<ModelForm, kModelAttributeCount> forms = {
        ModelForm{ModelAttribute::Vol, T::Log,
                  {{F::hf50, T::Log}, {F::f_cover, T::Root}, {F::hl_mean, T::Log}, {F::l_cover, T::Log}}, 1},
        ModelForm{ModelAttribute::G, T::Root,
                  {{F::hf_mean, T::Log}, {F::f_cover, T::Identity}, {F::l_cover, T::Root}, {F::hf05, T::Inverse}}, 1},
        ModelForm{ModelAttribute::N, T::Identity,
                  {{F::l_cover, T::Square},
                   {F::f_cover, T::Square},
                   {F::hl_mean, T::Square},
                   {F::pf50, T::Square},
                   {F::pl70, T::Inverse},
                   {F::hl_cv, T::Root}},
                  0},
        ModelForm{ModelAttribute::HGM, T::Root, {{F::hf80, T::Root}, {F::hf60, T::Identity}}, 1},
        ModelForm{ModelAttribute::DGM, T::Log,
                  {{F::hl70, T::Root},
                   {F::hf20, T::Root},
                   {F::f_cover, T::Square},
                   {F::hf50, T::Root},
                   {F::pl70, T::Root},
                   {F::l_cover, T::Inverse}},
                  1},
    };
    return forms;
}

// Each list holds b0 and then one coefficient per term of the form at the same index; for Vol,
// 0.788 is b0 and 0.704 multiplies ln(hf50). The calibrated flags keep their default of false.
StandModels MakeFixedModels() {
    StandModels fixed;
    fixed.models[0] = {{0.788, 0.704, 1.09, 0.735, 0.267}, 0.03668, std::nullopt};
    fixed.models[1] = {{-0.795, 1.329, 1.342, 2.27, -1.773}, 0.16186, std::nullopt};
    // The variance plays no part here: the response is untransformed, and BackTransform leaves it
    // out.
    fixed.models[2] = {{11376.75, 1556.143, 1036.063, -4.214, -5777.637, -5755.064, -1471.856}, 0.0, std::nullopt};
    fixed.models[3] = {{0.95, 0.594, 0.055}, 0.03034, std::nullopt};
    fixed.models[4] = {{2.97, 0.44, -0.383, -0.337, 0.409, -1.9, -0.052}, 0.01777, std::nullopt};
    return fixed;
}

// e^predictor, undefined when the predictor would overflow.
double BackFromLog(double predictor) {
    const double largest = std::log(std::numeric_limits<double>::max());
    // Written as a negated comparison so that a NaN predictor, for which <= is false, is caught
    // together with one above the limit of about 709.78.
    if (!(predictor <= largest)) return kUndefined;
    return std::exp(predictor);
}

double FiniteOrUndefined(double value) { return std::isfinite(value) ? value : kUndefined; }

std::string_view TransformName(ModelTransform transform) {
    switch (transform) {
        case T::Log:
            return "ln";
        case T::Root:
            return "sqrt";
        default:
            return "";
    }
}

}  // namespace

std::string_view ModelAttributeName(ModelAttribute attribute) {
    static constexpr std::array<std::string_view, kModelAttributeCount> names = {"Vol", "G", "N", "HGM", "DGM"};
    return names[static_cast<std::size_t>(attribute)];
}

std::string_view ModelFeatureName(ModelFeature feature) {
    static constexpr std::array<std::string_view, kModelFeatureCount> names = {
        "hf_mean", "hl_mean", "hl_cv", "f_cover", "l_cover", "hf05", "hf20",
        "hf50",    "hf60",    "hf80",  "pf50",    "hl70",    "pl70"};
    return names[static_cast<std::size_t>(feature)];
}

std::optional<ModelFeature> ModelFeatureNamed(std::string_view name) {
    // The match is exact, case included, and an unknown name gives nothing.
    for (ModelFeature feature : kModelFeatures) {
        if (ModelFeatureName(feature) == name) return feature;
    }
    return std::nullopt;
}

double& FeatureRef(PlotFeatures& f, ModelFeature feature) {
    switch (feature) {
        case F::hf_mean:
            return f.hf_mean;
        case F::hl_mean:
            return f.hl_mean;
        case F::hl_cv:
            return f.hl_cv;
        case F::f_cover:
            return f.f_cover;
        case F::l_cover:
            return f.l_cover;
        case F::hf05:
            return f.hf[k05];
        case F::hf20:
            return f.hf[k20];
        case F::hf50:
            return f.hf[k50];
        case F::hf60:
            return f.hf[k60];
        case F::hf80:
            return f.hf[k80];
        case F::pf50:
            return f.pf[k50];
        case F::hl70:
            return f.hl[k70];
        case F::pl70:
            break;
    }
    return f.pl[k70];
}

double FeatureValue(const PlotFeatures& f, ModelFeature feature) {
    // Reads only: the reference is never written through.
    return FeatureRef(const_cast<PlotFeatures&>(f), feature);
}

// NaN fails the comparisons for Log and Root by itself, while the others test for it. The domain
// decides which estimates survive: an l_cover of 0 is refused by Log and Inverse, so Vol and DGM
// become NaN, but Root and Square accept it, so G and N can still be computed.
bool InTransformDomain(ModelTransform transform, double x) {
    switch (transform) {
        case T::Log:
            return x > 0.0;
        case T::Root:
            return x >= 0.0;
        case T::Inverse:
            return !std::isnan(x) && x != 0.0;
        case T::Identity:
        case T::Square:
            return !std::isnan(x);
    }
    return false;
}

// Expects an x that InTransformDomain has accepted; it makes no check of its own, and ln(0), for
// example, would give minus infinity.
double ApplyTransform(ModelTransform transform, double x) {
    switch (transform) {
        case T::Log:
            return std::log(x);
        case T::Root:
            return std::sqrt(x);
        case T::Inverse:
            return 1.0 / x;
        case T::Square:
            return x * x;
        case T::Identity:
            return x;
    }
    return kUndefined;
}

const ModelForm& FormOf(ModelAttribute attribute) { return Forms()[static_cast<std::size_t>(attribute)]; }

std::string TermText(const ModelTerm& term) {
    const std::string name(ModelFeatureName(term.feature));
    switch (term.transform) {
        case T::Log:
        case T::Root:
            return std::string(TransformName(term.transform)) + "(" + name + ")";
        case T::Square:
            return name + "^2";
        case T::Inverse:
            return "1/" + name;
        case T::Identity:
            return name;
    }
    return name;
}

// The text puts b0 first whatever intercept_after says. HGM, for example, gives "sqrt(HGM) = b0 +
// b1 sqrt(hf80) + b2 hf60".
std::string FormText(const ModelForm& form) {
    const std::string attribute(ModelAttributeName(form.attribute));
    std::string text = form.response == T::Identity
                           ? attribute
                           : std::string(TransformName(form.response)) + "(" + attribute + ")";
    text += " = b0";
    for (std::size_t k = 0; k < form.terms.size(); ++k) {
        text += " + b" + std::to_string(k + 1) + " " + TermText(form.terms[k]);
    }
    return text;
}

bool HasBackTransform(const ModelForm& form) { return form.response != T::Identity; }

std::size_t CoefficientCount(const ModelForm& form) {
    // Vol counts 1 + 4 + 1 = 6, and N, without a constant, 1 + 6 = 7.
    return 1 + form.terms.size() + (HasBackTransform(form) ? 1 : 0);
}

const StandModels& FixedStandModels() {
    static const StandModels fixed = MakeFixedModels();
    return fixed;
}

// On the log scale a prediction of 5 with a variance of 0.04 gives e^5.02, about 151.4; on the
// root scale 4 with 0.03 gives 16.03.
double BackTransform(ModelTransform response, double prediction, double residual_variance) {
    switch (response) {
        case T::Log:
            return FiniteOrUndefined(BackFromLog(prediction + residual_variance / 2.0));
        case T::Root:
            return FiniteOrUndefined(prediction * prediction + residual_variance);
        default:
            return FiniteOrUndefined(prediction);
    }
}

double EstimateAttribute(const ModelForm& form, const StandModel& model, const PlotFeatures& features) {
    // The buffer holds eight terms, which is the most a form may have; the longest here has six.
    // The model must bring one coefficient more than the form has terms.
    std::array<double, 8> terms{};
    for (std::size_t k = 0; k < form.terms.size(); ++k) {
        const double x = FeatureValue(features, form.terms[k].feature);
        if (!InTransformDomain(form.terms[k].transform, x)) return kUndefined;
        terms[k] = model.coefficients[k + 1] * ApplyTransform(form.terms[k].transform, x);
    }
    // The first thing added starts the sum, so no zero is added before it.
    double prediction = 0;
    bool started = false;
    const auto add = [&](double value) {
        prediction = started ? prediction + value : value;
        started = true;
    };
    for (std::size_t k = 0; k < form.terms.size(); ++k) {
        if (k == form.intercept_after) add(model.coefficients[0]);
        add(terms[k]);
    }
    // With intercept_after 1 the sum runs term 0, b0, term 1 and on. A value equal to or above the
    // number of terms is not met inside the loop, so b0 is added here, last.
    if (form.intercept_after >= form.terms.size()) add(model.coefficients[0]);
    return BackTransform(form.response, prediction, model.residual_variance);
}

StandAttributes EstimateStandAttributes(const PlotFeatures& features, const StandModels& models) {
    std::array<double, kModelAttributeCount> values{};
    for (ModelAttribute attribute : kModelAttributes) {
        const auto a = static_cast<std::size_t>(attribute);
        // The attributes are estimated independently, so a NaN in one leaves the others as they
        // are.
        values[a] = EstimateAttribute(FormOf(attribute), models.models[a], features);
    }
    return StandAttributes{values[0], values[1], values[2], values[3], values[4]};
}

bool WithinFitRanges(const StandModel& model, const PlotFeatures& features) {
    if (!model.fit) return true;
    for (const FeatureRange& range : model.fit->ranges) {
        const double x = FeatureValue(features, range.feature);
        // Both bounds are inclusive, and a NaN feature passes because neither comparison is true
        // for it.
        if (x < range.min || x > range.max) return false;
    }
    return true;
}

double AttributeValue(const StandAttributes& attributes, ModelAttribute attribute) {
    switch (attribute) {
        case ModelAttribute::Vol:
            return attributes.Vol;
        case ModelAttribute::G:
            return attributes.G;
        case ModelAttribute::N:
            return attributes.N;
        case ModelAttribute::HGM:
            return attributes.HGM;
        case ModelAttribute::DGM:
            return attributes.DGM;
    }
    return kUndefined;
}

}  // namespace kuvo3
