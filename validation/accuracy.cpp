/*
 * Measures how well estimates agree with field values, one attribute at a time. CompareWithField
 * pairs the two tables by plot number, counts what could not be paired and passes the pairs to
 * ComputeFigures; WorstPlots ranks the finished pairs. The figures do not follow later changes to
 * the pairs, so ComputeFigures has to run again after one.
 */
#include "validation/accuracy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace kuvo3::validation {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

void ComputeFigures(AttributeAccuracy& a) {
    a.n = static_cast<int>(a.pairs.size());
    a.negative_estimates = 0;
    if (a.pairs.empty()) {
        a.observed_mean = a.estimated_mean = a.bias = a.bias_pct = a.rmse = a.rmse_pct = a.r2 = kNaN;
        return;
    }
    const double n = static_cast<double>(a.pairs.size());
    double sum_observed = 0.0;
    double sum_estimated = 0.0;
    for (const PairedValue& p : a.pairs) {
        sum_observed += p.observed;
        sum_estimated += p.estimated;
        if (p.estimated < 0.0) ++a.negative_estimates;
    }
    a.observed_mean = sum_observed / n;
    a.estimated_mean = sum_estimated / n;

    double sum_residual = 0.0;
    double sum_squared_residual = 0.0;
    double total_sum_of_squares = 0.0;
    // A second pass is needed because the deviations use the observed mean from the first.
    for (const PairedValue& p : a.pairs) {
        const double residual = p.estimated - p.observed;
        sum_residual += residual;
        sum_squared_residual += residual * residual;
        const double deviation = p.observed - a.observed_mean;
        total_sum_of_squares += deviation * deviation;
    }
    // Observed 100 and 200 with estimates 110 and 190 give residuals 10 and -10: bias 0, RMSE 10,
    // or 6.7 % of the mean 150, and r2 = 1 - 200 / 5000 = 0.96.
    a.bias = sum_residual / n;
    a.rmse = std::sqrt(sum_squared_residual / n);
    a.bias_pct = a.observed_mean != 0.0 ? 100.0 * a.bias / a.observed_mean : kNaN;
    a.rmse_pct = a.observed_mean != 0.0 ? 100.0 * a.rmse / a.observed_mean : kNaN;
    // The result is negative when the estimates fit worse than the observed mean would. A single
    // pair has no spread and gives NaN.
    a.r2 = total_sum_of_squares > 0.0 ? 1.0 - sum_squared_residual / total_sum_of_squares : kNaN;
}

std::array<AttributeAccuracy, kAttributeCount> CompareWithField(const FieldTable& field,
                                                                const ResultsTable& results) {
    std::unordered_map<long long, const FieldPlot*> field_of;
    // If a plot number repeats in the field table, its last row wins. The maps hold pointers into
    // the two tables, which must stay unchanged while they are in use.
    for (const FieldPlot& f : field.plots) field_of[f.plot] = &f;
    std::unordered_map<long long, const ResultsLine*> results_of;
    for (const ResultsLine& r : results.lines) results_of[r.plot] = &r;

    std::array<AttributeAccuracy, kAttributeCount> all;
    for (Attribute a : kAttributes) {
        AttributeAccuracy& acc = all[Index(a)];
        acc.attribute = a;
        acc.measured = field.columns[Index(a)].has_value();
        if (!acc.measured) {
            ComputeFigures(acc);
            continue;
        }
        // Each line ends up as a pair or in one count. The field value is tested first, so a line
        // lacking both values counts under no_field_value. Repeated lines for a plot are each
        // paired.
        for (const ResultsLine& r : results.lines) {
            const auto f = field_of.find(r.plot);
            if (f == field_of.end() || !f->second->values[Index(a)]) {
                ++acc.left_out.no_field_value;
                continue;
            }
            if (!r.estimates[Index(a)]) {
                ++acc.left_out.empty_estimate;
                continue;
            }
            acc.pairs.push_back(PairedValue{r.plot, *f->second->values[Index(a)], *r.estimates[Index(a)],
                                            f->second->values[Index(Attribute::HGM)]});
        }
        for (const FieldPlot& f : field.plots) {
            if (f.values[Index(a)] && !results_of.contains(f.plot)) ++acc.left_out.no_results;
        }
        ComputeFigures(acc);
    }
    return all;
}

std::vector<PairedValue> WorstPlots(const AttributeAccuracy& accuracy, std::size_t count) {
    std::vector<PairedValue> sorted = accuracy.pairs;
    // The sort works on a copy, and ties keep the order of the results file.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PairedValue& x, const PairedValue& y) {
        return std::fabs(x.estimated - x.observed) > std::fabs(y.estimated - y.observed);
    });
    if (sorted.size() > count) sorted.resize(count);
    return sorted;
}

}  // namespace kuvo3::validation
