#pragma once

#include <array>
#include <vector>

#include "validation/attribute.h"
#include "validation/field_table.h"
#include "validation/results_reader.h"

namespace kuvo3::validation {

// One plot's observed (field) and estimated value of an attribute.
struct PairedValue {
    long long plot = 0;
    double observed = 0.0;
    double estimated = 0.0;
    std::optional<double> observed_hgm;  // the plot's field HGM, when measured
};

// Why plots were left out of an attribute's figures.
struct LeftOut {
    int no_field_value = 0;   // results lines whose plot has no field value for the attribute
    int no_results = 0;       // field values whose plot has no results line
    int empty_estimate = 0;   // field values whose results line leaves the estimate empty

    int total() const { return no_field_value + no_results + empty_estimate; }
};

// The accuracy of one attribute. Figures that cannot be formed (no pairs, an observed
// mean of zero, observed values all alike) are NaN.
struct AttributeAccuracy {
    Attribute attribute = Attribute::Vol;
    bool measured = false;  // the field table has a column for it
    int n = 0;
    double observed_mean = 0.0;
    double estimated_mean = 0.0;
    double bias = 0.0;      // mean of estimated - observed
    double bias_pct = 0.0;  // bias in percent of the observed mean
    double rmse = 0.0;
    double rmse_pct = 0.0;  // RMSE in percent of the observed mean
    double r2 = 0.0;        // 1 - residual sum of squares / total sum of squares of the observed
    int negative_estimates = 0;
    LeftOut left_out;
    std::vector<PairedValue> pairs;  // in the results file's order
};

// The figures of a list of pairs (left_out, measured and attribute are left as given).
void ComputeFigures(AttributeAccuracy& accuracy);

// Joins the field plots with the results lines on the plot number and computes the
// figures of every attribute that the field table measures.
std::array<AttributeAccuracy, kAttributeCount> CompareWithField(const FieldTable& field,
                                                                const ResultsTable& results);

// The pairs ordered by the size of their residual, largest first, at most count of them.
std::vector<PairedValue> WorstPlots(const AttributeAccuracy& accuracy, std::size_t count);

}  // namespace kuvo3::validation
