#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "estimation/cumulative_percentiles.h"
#include "estimation/stand_attributes.h"

namespace kuvo3 {

// The five stand attributes, in the order of the results line.
enum class ModelAttribute { Vol, G, N, HGM, DGM };
inline constexpr std::size_t kModelAttributeCount = 5;
inline constexpr std::array<ModelAttribute, kModelAttributeCount> kModelAttributes = {
    ModelAttribute::Vol, ModelAttribute::G, ModelAttribute::N, ModelAttribute::HGM, ModelAttribute::DGM};
std::string_view ModelAttributeName(ModelAttribute attribute);  // "Vol", "G", ...

// The thirteen plot features the models read.
enum class ModelFeature { hf_mean, hl_mean, hl_cv, f_cover, l_cover, hf05, hf20, hf50, hf60, hf80, pf50, hl70, pl70 };
inline constexpr std::size_t kModelFeatureCount = 13;
inline constexpr std::array<ModelFeature, kModelFeatureCount> kModelFeatures = {
    ModelFeature::hf_mean, ModelFeature::hl_mean, ModelFeature::hl_cv, ModelFeature::f_cover, ModelFeature::l_cover,
    ModelFeature::hf05,    ModelFeature::hf20,    ModelFeature::hf50,  ModelFeature::hf60,    ModelFeature::hf80,
    ModelFeature::pf50,    ModelFeature::hl70,    ModelFeature::pl70};
std::string_view ModelFeatureName(ModelFeature feature);  // "hf_mean", ..., "pl70"
std::optional<ModelFeature> ModelFeatureNamed(std::string_view name);
double FeatureValue(const PlotFeatures& features, ModelFeature feature);
double& FeatureRef(PlotFeatures& features, ModelFeature feature);

// How a model transforms a feature or its response. Each transform has its domain: the
// logarithm needs a value above 0, the square root one of at least 0, the inverse one
// other than 0; the identity and the square any number (never NaN).
enum class ModelTransform { Identity, Log, Root, Square, Inverse };
bool InTransformDomain(ModelTransform transform, double x);
double ApplyTransform(ModelTransform transform, double x);

struct ModelTerm {
    ModelFeature feature;
    ModelTransform transform;
};

// The shape of one attribute's model: the response's transform and the terms, in the
// order the model adds them; the intercept is added after `intercept_after` terms.
struct ModelForm {
    ModelAttribute attribute;
    ModelTransform response;  // Log, Root or Identity
    std::vector<ModelTerm> terms;
    std::size_t intercept_after = 0;
};

const ModelForm& FormOf(ModelAttribute attribute);

// The form as a formula, e.g. "ln(Vol) = b0 + b1 ln(hf50) + b2 sqrt(f_cover) + ...".
std::string FormText(const ModelForm& form);
// A term as the formula shows it: "ln(hf50)", "f_cover^2", "1/pl70".
std::string TermText(const ModelTerm& term);

// Whether the response transform carries a back-transform constant: half the residual
// variance for the logarithm, the whole of it for the square root, none for N.
bool HasBackTransform(const ModelForm& form);

// The coefficients the fit counts against its plots: the intercept, one per term and the
// back-transform constant where there is one.
std::size_t CoefficientCount(const ModelForm& form);

// The range of one feature among the plots a model was fitted on.
struct FeatureRange {
    ModelFeature feature = ModelFeature::hf_mean;
    double min = 0;
    double max = 0;
};

// What a calibration knows of its fit: the plots, the figures on the attribute's own
// scale (NaN where they cannot be formed), the condition number of the design and the
// range of every feature the model reads.
struct ModelFit {
    std::size_t n = 0;
    double r2 = 0;
    double rmse = 0;
    double loo_rmse = 0;
    double condition = 0;
    std::vector<FeatureRange> ranges;
};

// One attribute's model: b0 (the intercept) and b1.. for the terms in the form's order,
// and the residual variance of the fit on the response's scale.
struct StandModel {
    std::vector<double> coefficients;
    double residual_variance = 0;
    std::optional<ModelFit> fit;  // calibrated models only
};

// Whether every feature the model reads lies within the range of its fit (true for a
// model without a fit, and where a feature is undefined).
bool WithinFitRanges(const StandModel& model, const PlotFeatures& features);

// The models of the five attributes, each either the fixed one or a calibrated one.
struct StandModels {
    std::array<StandModel, kModelAttributeCount> models;
    std::array<bool, kModelAttributeCount> calibrated{};
};

// The fixed models, as fitted once for the program.
const StandModels& FixedStandModels();

// The estimate of one attribute; NaN where an input lies outside its transform's domain
// or the result is not a finite number. The terms are formed first and added strictly in
// the form's order, so the fixed models give exactly the fixed estimates.
double EstimateAttribute(const ModelForm& form, const StandModel& model, const PlotFeatures& features);

StandAttributes EstimateStandAttributes(const PlotFeatures& features, const StandModels& models);

// The response's value of an estimate from a prediction on the transformed scale.
double BackTransform(ModelTransform response, double prediction, double residual_variance);

double AttributeValue(const StandAttributes& attributes, ModelAttribute attribute);

}  // namespace kuvo3
