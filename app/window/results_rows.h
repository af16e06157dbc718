#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kuvo3::window {

// The five estimates of a results line, in the order of the file, and their units.
inline constexpr std::array<const char*, 5> kEstimateNames = {"Vol", "G", "N", "HGM", "DGM"};
inline constexpr std::array<const char*, 5> kEstimateUnits = {"m3/ha", "m2/ha", "stems/ha", "m", "cm"};

// The unit of a results column by its header name ("Vol" -> "m3/ha", "X" -> "m"); empty
// for a column without one.
std::string ColumnUnit(std::string_view name);

// A column's header as the view shows it: its name, and its unit in brackets.
std::string ColumnTitle(std::string_view name);

// One line of the results file as the results view shows it.
struct ResultsRow {
    std::string line;                        // the line as written, without its line end
    std::vector<std::string> fields;         // its comma-separated fields, the empty ninth dropped
    std::optional<double> plot_id;
    std::optional<double> x;
    std::optional<double> y;
    std::array<std::optional<double>, 5> estimates;  // empty where the field is empty or not a number
};

// The results file: the names of its header line and one row per further line.
struct ResultsRows {
    std::vector<std::string> names;
    std::vector<ResultsRow> rows;
};

// Splits the text of a results file (lines ending with CR LF or LF) into its header names
// and rows. Blank lines at the end are dropped; any other line becomes a row, whatever it
// holds.
ResultsRows ParseResultsText(std::string_view text);

// A row as the tooltip of its plot shows it: a line per column, "name: value unit", with
// "(empty)" for an empty estimate.
std::string RowDescription(const std::vector<std::string>& names, const ResultsRow& row);

// Rows as CSV text: the header names, then each row's fields, LF line ends.
std::string RowsCsv(const std::vector<std::string>& names, const std::vector<const ResultsRow*>& rows);

// Reads and parses the results file; a failure names the file.
Result<ResultsRows> ReadResultsFile(const std::filesystem::path& path);

}  // namespace kuvo3::window
