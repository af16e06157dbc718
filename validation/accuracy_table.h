#pragma once

#include <array>
#include <string>
#include <vector>

#include "validation/accuracy.h"

namespace kuvo3::validation {

// accuracy.csv: the header "attribute,n,observed_mean,estimated_mean,bias,bias_pct,rmse,
// rmse_pct,r2,left_out" and one line per measured attribute; a figure that cannot be
// formed is an empty field. CR LF line ends.
std::string AccuracyCsv(const std::array<AttributeAccuracy, kAttributeCount>& accuracy);

// The same figures as an aligned table for a terminal, one line per measured attribute.
std::string AccuracyTableText(const std::array<AttributeAccuracy, kAttributeCount>& accuracy);

// Rows of cells as aligned columns: the first `left_columns` left-aligned, the others
// right-aligned, two spaces between columns, no trailing blanks.
std::string AlignedTableText(const std::vector<std::vector<std::string>>& rows, std::size_t left_columns);

// Figures of this magnitude or more are written as messages write numbers (MessageNumber:
// at most 15 significant digits, an exponent from 1e21), not with the pattern's decimals.
inline constexpr double kPlainFigureLimit = 1e15;

// A figure with the given pattern (see FormatNumber), or fallback when it is NaN.
std::string FigureText(double value, std::string_view pattern, std::string_view fallback);

}  // namespace kuvo3::validation
