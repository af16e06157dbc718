#pragma once

#include <array>
#include <optional>
#include <string>

#include "estimation/stand_models.h"
#include "validation/accuracy.h"
#include "validation/features_table.h"
#include "validation/field_table.h"

namespace kuvo3::validation {

// One attribute's fixed and calibrated estimates against the field, both computed from
// the plots' features, on the plots where both are defined.
struct AttributeComparison {
    bool calibrated = false;       // the models file calibrates it
    AttributeAccuracy fixed;
    AttributeAccuracy calibrated_figures;
    std::optional<ModelFit> fit;   // the calibration's own figures, from the models file
};

struct ModelComparison {
    std::array<AttributeComparison, kAttributeCount> attributes;  // measured ones have measured set in fixed
    int field_plots_without_features = 0;
};

// Estimates every field plot that has a features line with the fixed models and with
// `models`, and compares both with the field values of every measured attribute.
ModelComparison CompareModels(const FieldTable& field, const FeaturesTable& features, const StandModels& models);

// The comparison as an aligned table for a terminal, one line per measured attribute.
std::string ModelComparisonText(const ModelComparison& comparison);

// The same as an HTML table.
std::string ModelComparisonRows(const ModelComparison& comparison);

}  // namespace kuvo3::validation
