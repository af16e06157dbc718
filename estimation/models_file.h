#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "estimation/stand_models.h"

namespace kuvo3 {

// The models file: a text of sections, one per calibrated attribute ("[Vol]"), each with
// "key = value" lines: the form of the model (as FormText gives it), the coefficients b0
// (the intercept) and b1.. (the terms in the form's order), the residual variance, and
// the figures of the fit (n, r2, rmse, loo_rmse, condition, "range.FEATURE = MIN MAX").
// Lines starting with '#' are comments. Numbers are written as the shortest text that
// reads back exactly, so a model written and read again estimates exactly as before.

// The text of the file: `comments` (each line prefixed with "# ") and every calibrated
// model of `models`.
std::string FormatModelsText(const StandModels& models, std::string_view comments);

// Reads a models file's text; `name` names it in messages. An attribute without a
// section keeps its fixed model. Fails on the first line that does not belong (an
// unknown section or key, a form other than the program's, a value that is not a finite
// number, a coefficient missing), naming the line.
Result<StandModels> ParseModelsText(std::string_view text, std::string_view name);

// Reads a models file; a failure names the file.
Result<StandModels> ReadModelsFile(const std::filesystem::path& path);

// "Vol, G, HGM" for the calibrated attributes, "none" when there are none.
std::string CalibratedNames(const StandModels& models);

}  // namespace kuvo3
