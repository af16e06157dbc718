#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "validation/accuracy.h"
#include "validation/field_table.h"
#include "validation/model_comparison.h"
#include "validation/results_reader.h"

namespace kuvo3::validation {

struct ValidateOptions {
    std::filesystem::path field_table;      // the field CSV
    std::optional<std::string> id_column;   // nothing: the first column
    std::optional<std::string> columns;     // "Vol=COL,..."; nothing: columns named as the attributes
    std::filesystem::path results_file;
    std::filesystem::path report_dir;
    // With a models file: the fixed and calibrated models compared on the plots' features.
    std::optional<std::filesystem::path> models_file = std::nullopt;
    std::filesystem::path features_file = {};
};

// The field table and the results joined, with their figures and notes.
struct Validation {
    FieldTable field;
    ResultsTable results;
    std::array<AttributeAccuracy, kAttributeCount> accuracy;
    std::vector<std::string> notes;
    std::optional<ModelComparison> comparison;  // with a models file
};

// Reads both files and computes the figures; fails with a message naming the file.
Result<Validation> LoadValidation(const ValidateOptions& options);

// Writes accuracy.csv, the pictures (scatter_<attr>.png, residuals_<attr>.png) and
// report.html into the report folder, creating it. Gives the files written.
Result<std::vector<std::filesystem::path>> WriteValidationReport(const Validation& validation,
                                                                 const ValidateOptions& options);

enum class ValidateExit { Completed = 0, Failed = 1, Usage = 2 };

// The --validate mode of the batch command: the table and notes on out, messages on err.
ValidateExit RunValidation(const ValidateOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kuvo3::validation
