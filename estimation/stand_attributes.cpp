#include "estimation/stand_attributes.h"

#include <cmath>
#include <limits>
#include <utility>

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

// The limits of the models' transforms. Each is false for an undefined (NaN) input.
bool LogDefined(double x) { return x > 0.0; }
bool RootDefined(double x) { return x >= 0.0; }
bool DivisorDefined(double x) { return !std::isnan(x) && x != 0.0; }
bool Defined(double x) { return !std::isnan(x); }

// e^predictor, undefined when the predictor would overflow.
double BackFromLog(double predictor) {
    const double largest = std::log(std::numeric_limits<double>::max());
    if (!(predictor <= largest)) return kUndefined;
    return std::exp(predictor);
}

double FiniteOrUndefined(double value) { return std::isfinite(value) ? value : kUndefined; }

// Each model forms its terms first and adds them strictly from left to right.

double Volume(const PlotFeatures& f) {
    const double hf50 = f.hf[k50];
    if (!LogDefined(hf50) || !RootDefined(f.f_cover) || !LogDefined(f.hl_mean) || !LogDefined(f.l_cover)) {
        return kUndefined;
    }
    double predictor = 0.704 * std::log(hf50);
    predictor = predictor + 0.788;
    predictor = predictor + 1.09 * std::sqrt(f.f_cover);
    predictor = predictor + 0.735 * std::log(f.hl_mean);
    predictor = predictor + 0.267 * std::log(f.l_cover);
    predictor = predictor + 0.03668 / 2.0;
    return FiniteOrUndefined(BackFromLog(predictor));
}

double BasalArea(const PlotFeatures& f) {
    const double hf05 = f.hf[k05];
    if (!LogDefined(f.hf_mean) || !Defined(f.f_cover) || !RootDefined(f.l_cover) || !DivisorDefined(hf05)) {
        return kUndefined;
    }
    double predictor = 1.329 * std::log(f.hf_mean);
    predictor = predictor - 0.795;
    predictor = predictor + 1.342 * f.f_cover;
    predictor = predictor + 2.27 * std::sqrt(f.l_cover);
    predictor = predictor - 1.773 * (1.0 / hf05);
    return FiniteOrUndefined(predictor * predictor + 0.16186);
}

double StemNumber(const PlotFeatures& f) {
    const double pf50 = f.pf[k50];
    const double pl70 = f.pl[k70];
    if (!Defined(f.l_cover) || !Defined(f.f_cover) || !Defined(f.hl_mean) || !Defined(pf50) ||
        !DivisorDefined(pl70) || !RootDefined(f.hl_cv)) {
        return kUndefined;
    }
    double n = 11376.75;
    n = n + 1556.143 * (f.l_cover * f.l_cover);
    n = n + 1036.063 * (f.f_cover * f.f_cover);
    n = n - 4.214 * (f.hl_mean * f.hl_mean);
    n = n - 5777.637 * (pf50 * pf50);
    n = n - 5755.064 * (1.0 / pl70);
    n = n - 1471.856 * std::sqrt(f.hl_cv);
    return FiniteOrUndefined(n);
}

double MeanHeight(const PlotFeatures& f) {
    const double hf80 = f.hf[k80];
    const double hf60 = f.hf[k60];
    if (!RootDefined(hf80) || !Defined(hf60)) return kUndefined;
    double predictor = 0.594 * std::sqrt(hf80);
    predictor = predictor + 0.95;
    predictor = predictor + 0.055 * hf60;
    return FiniteOrUndefined(predictor * predictor + 0.03034);
}

double MeanDiameter(const PlotFeatures& f) {
    const double hl70 = f.hl[k70];
    const double hf20 = f.hf[k20];
    const double hf50 = f.hf[k50];
    const double pl70 = f.pl[k70];
    if (!RootDefined(hl70) || !RootDefined(hf20) || !Defined(f.f_cover) || !RootDefined(hf50) ||
        !RootDefined(pl70) || !DivisorDefined(f.l_cover)) {
        return kUndefined;
    }
    double predictor = 0.44 * std::sqrt(hl70);
    predictor = predictor + 2.97;
    predictor = predictor - 0.383 * std::sqrt(hf20);
    predictor = predictor - 0.337 * (f.f_cover * f.f_cover);
    predictor = predictor + 0.409 * std::sqrt(hf50);
    predictor = predictor - 1.9 * std::sqrt(pl70);
    predictor = predictor - 0.052 * (1.0 / f.l_cover);
    predictor = predictor + 0.01777 / 2.0;
    return FiniteOrUndefined(BackFromLog(predictor));
}

}  // namespace

StandAttributes EstimateStandAttributes(const PlotFeatures& features) {
    StandAttributes attributes;
    attributes.Vol = Volume(features);
    attributes.G = BasalArea(features);
    attributes.N = StemNumber(features);
    attributes.HGM = MeanHeight(features);
    attributes.DGM = MeanDiameter(features);
    return attributes;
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
    if (empty == 0) return std::string();
    return "Plot " + plot_text + ": " + names + " left empty; the plot's laser features do not allow " +
           (empty == 1 ? "this estimate." : "these estimates.");
}

}  // namespace kuvo3
