/*
 * Writes the accuracy figures of the attributes as text, once as CSV and once as an aligned table.
 * Both forms walk the same array, skip attributes that were not measured and pass each fractional
 * figure through FigureText; they differ in the number of decimals and in the fallback for a
 * figure that cannot be formed. The aligned form gathers its cells first and hands them to
 * AlignedTableText, which must see all rows before it knows a column's width.
 */
#include "validation/accuracy_table.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/message_text.h"
#include "common/number_format.h"

namespace kuvo3::validation {

std::string FigureText(double value, std::string_view pattern, std::string_view fallback) {
    // Infinities take the fallback as well as NaN, so an empty CSV field or "-" stands for both.
    if (!std::isfinite(value)) return std::string(fallback);
    // Past 15 digits before the point the decimals mean nothing: at most 15 significant
    // digits, as every number the system shows.
    if (std::abs(value) >= kPlainFigureLimit) return MessageNumber(value);
    return FormatNumber(value, pattern);
}

std::string AccuracyCsv(const std::array<AttributeAccuracy, kAttributeCount>& accuracy) {
    // The order of these names must match the order in which the loop below appends its values.
    std::string text = "attribute,n,observed_mean,estimated_mean,bias,bias_pct,rmse,rmse_pct,r2,left_out\r\n";
    for (const AttributeAccuracy& a : accuracy) {
        if (!a.measured) continue;
        text += std::string(AttributeName(a.attribute)) + "," + std::to_string(a.n) + "," +
                FigureText(a.observed_mean, "0.000", "") + "," + FigureText(a.estimated_mean, "0.000", "") + "," +
                FigureText(a.bias, "0.000", "") + "," + FigureText(a.bias_pct, "0.00", "") + "," +
                FigureText(a.rmse, "0.000", "") + "," + FigureText(a.rmse_pct, "0.00", "") + "," +
                FigureText(a.r2, "0.0000", "") + "," + std::to_string(a.left_out.total()) + "\r\n";
    }
    return text;
}

std::string AccuracyTableText(const std::array<AttributeAccuracy, kAttributeCount>& accuracy) {
    const std::vector<std::string> head = {"attribute", "unit", "n", "obs. mean", "est. mean", "bias",
                                           "bias %", "RMSE", "RMSE %", "R2", "left out"};
    // The head is an ordinary first row, so its words count towards the column widths.
    std::vector<std::vector<std::string>> rows = {head};
    for (const AttributeAccuracy& a : accuracy) {
        if (!a.measured) continue;
        rows.push_back({std::string(AttributeName(a.attribute)), std::string(AttributeUnit(a.attribute)),
                        std::to_string(a.n), FigureText(a.observed_mean, "0.00", "-"),
                        FigureText(a.estimated_mean, "0.00", "-"), FigureText(a.bias, "0.00", "-"),
                        FigureText(a.bias_pct, "0.0", "-"), FigureText(a.rmse, "0.00", "-"),
                        FigureText(a.rmse_pct, "0.0", "-"), FigureText(a.r2, "0.000", "-"),
                        std::to_string(a.left_out.total())});
    }
    return AlignedTableText(rows, 2);
}

std::string AlignedTableText(const std::vector<std::vector<std::string>>& rows, std::size_t left_columns) {
    std::vector<std::size_t> width;
    for (const auto& row : rows) {
        // Rows may differ in length: the list of widths grows to the longest row, and a shorter
        // row simply ends early.
        width.resize(std::max(width.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cannot underflow: the first pass made width[c] at least the size of this cell,
            // counted in bytes.
            const std::string pad(width[c] - row[c].size(), ' ');
            if (c > 0) line += "  ";
            line += c < left_columns ? row[c] + pad : pad + row[c];  // names left, figures right
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

}  // namespace kuvo3::validation
