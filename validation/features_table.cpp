/*
 * Reads a features file into one set of features per plot number. The text goes through ParseCsv,
 * the columns are located by exact header name, and then each row is converted cell by cell. The
 * first unusable plot number or feature cell ends the reading with a failure, so a returned table
 * holds nothing from a row that could not be read. ReadFeaturesFile adds the file access and puts
 * the path in front of the messages.
 */
#include "validation/features_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "estimation/stand_models.h"
#include "validation/csv_table.h"
#include "validation/field_table.h"

namespace kuvo3::validation {

Result<FeaturesTable> ReadFeaturesTable(std::string_view text) {
    Result<CsvTable> csv = ParseCsv(text);
    if (!csv) return Failure{csv.error()};
    const auto column_of = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t c = 0; c < csv->header.size(); ++c) {
            if (csv->header[c] == name) return c;
        }
        return std::nullopt;
    };
    const auto plot_column = column_of("plot");
    if (!plot_column) return Failure{"no column \"plot\"; a features file starts with the header Step 3 writes."};
    // Maps a feature to its column in the file, so the columns may stand in any order; the
    // enumerator values serve as indices and must stay below kModelFeatureCount.
    std::array<std::size_t, kModelFeatureCount> columns{};
    for (ModelFeature feature : kModelFeatures) {
        const auto column = column_of(ModelFeatureName(feature));
        if (!column) return Failure{"no column \"" + std::string(ModelFeatureName(feature)) + "\"."};
        columns[static_cast<std::size_t>(feature)] = *column;
    }

    FeaturesTable table;
    for (std::size_t r = 0; r < csv->rows.size(); ++r) {
        const std::vector<std::string>& row = csv->rows[r];
        const std::string line = "line " + std::to_string(csv->row_lines[r]);
        // A row shorter than the header yields empty cells for its missing end, which then read as
        // undefined features.
        const auto cell = [&](std::size_t c) -> std::string_view {
            return c < row.size() ? std::string_view(row[c]) : std::string_view();
        };
        const auto plot = WholePlotNumber(cell(*plot_column));
        if (!plot) return Failure{line + ": the plot number " + QuotedMessageItem(cell(*plot_column)) + " is not a whole number."};
        PlotFeatures features;
        for (ModelFeature feature : kModelFeatures) {
            const std::string_view value = cell(columns[static_cast<std::size_t>(feature)]);
            // Stays NaN for an empty cell, which is how an undefined feature is stored.
            double number = std::numeric_limits<double>::quiet_NaN();
            if (!value.empty()) {
                const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), number);
                // The whole cell must be consumed, so "12m" fails; the finite check is needed
                // because from_chars accepts "inf" and "nan".
                if (error != std::errc() || stop != value.data() + value.size() || !std::isfinite(number)) {
                    return Failure{line + ", column " + std::string(ModelFeatureName(feature)) + ": " +
                                   QuotedMessageItem(value) + " is not a finite number."};
                }
            }
            FeatureRef(features, feature) = number;
        }
        // A later line replaces all features of an earlier one with the same number; its place in
        // order stays that of the first line.
        const auto [it, added] = table.plots.insert_or_assign(*plot, features);
        if (added) {
            table.order.push_back(*plot);
        } else if (std::find(table.repeated_plots.begin(), table.repeated_plots.end(), *plot) ==
                   table.repeated_plots.end()) {
            // The search above keeps a number that stands on three or more lines from being listed
            // twice.
            table.repeated_plots.push_back(*plot);
        }
    }
    return table;
}

Result<FeaturesTable> ReadFeaturesFile(const std::filesystem::path& path) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        return Failure{"Cannot read the features file " + DisplayPath(path) + "; Step 3 writes it when given --features FILE."};
    }
    Result<FeaturesTable> table = ReadFeaturesTable(*text);
    if (!table) return Failure{"Features file " + DisplayPath(path) + ": " + table.error()};
    return table;
}

}  // namespace kuvo3::validation
