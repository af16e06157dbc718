#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibrate.h"
#include "validation/features_table.h"
#include "common/result.h"
#include "validation/field_table.h"

namespace kuvo3::calibration {

struct CalibrateOptions {
    std::filesystem::path field_table;     // the field CSV
    std::optional<std::string> id_column;  // nothing: the first column
    std::optional<std::string> columns;    // "Vol=COL,..."; nothing: columns named as the attributes
    std::filesystem::path features_file;
    std::filesystem::path models_file;     // written
};

// The field table joined with the features, and each measured attribute's calibration.
struct Calibration {
    validation::FieldTable field;
    validation::FeaturesTable features;
    std::array<std::optional<AttributeCalibration>, kModelAttributeCount> attributes;  // measured ones
    std::vector<std::string> notes;
};

// Reads both files and calibrates every attribute the field table measures; fails with a
// message naming the file.
Result<Calibration> LoadCalibration(const CalibrateOptions& options);

// The calibrated models of a calibration (the fixed ones where it refused or measured nothing).
StandModels CalibratedModels(const Calibration& calibration);

// The table of the fixed, the calibrated and the left-out figures of every measured attribute.
std::string CalibrationTableText(const Calibration& calibration);

enum class CalibrateExit { Completed = 0, Failed = 1, Usage = 2 };

// The --calibrate mode of the batch command: the table and notes on out, messages on err;
// writes the models file when at least one attribute was calibrated.
CalibrateExit RunCalibration(const CalibrateOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kuvo3::calibration
