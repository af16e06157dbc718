/*
 * Turns the comma-separated text of a results file into rows, and rows back into tooltip text or
 * CSV. ReadResultsFile loads the file and hands it to ParseResultsText, which takes the first line
 * as column names and reads the numbers by position. Fields that are not numbers become empty
 * optionals instead of errors, while their text is kept for display and export.
 */
#include "app/window/results_rows.h"

#include <charconv>
#include <system_error>

#include "common/file_io.h"
#include "common/system_paths.h"
#include "common/trim_blanks.h"

namespace kuvo3::window {
namespace {

// Empty fields in the middle are kept so that later columns stay in place: "7,,3," gives "7", ""
// and "3". Just one empty field is dropped at the end, and an empty line still gives one field.
std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto comma = line.find(',', start);
        fields.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Every line ends with a comma: the empty field after it is no column.
    if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
    return fields;
}

std::optional<double> Number(std::string_view field) {
    field = TrimBlanks(field);
    if (field.empty()) return std::nullopt;
    // std::from_chars accepts a minus sign but no leading plus.
    if (field.front() == '+') field.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field has to be used up, so "12abc" is no number, not 12.
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::optional<double> FieldNumber(const std::vector<std::string>& fields, std::size_t index) {
    return index < fields.size() ? Number(fields[index]) : std::nullopt;
}

}  // namespace

std::string ColumnUnit(std::string_view name) {
    name = TrimBlanks(name);
    if (name == "X" || name == "Y") return "m";
    for (std::size_t e = 0; e < kEstimateNames.size(); ++e) {
        if (name == kEstimateNames[e]) return kEstimateUnits[e];
    }
    return {};
}

std::string ColumnTitle(std::string_view name) {
    const std::string unit = ColumnUnit(name);
    const std::string trimmed(TrimBlanks(name));
    return unit.empty() ? trimmed : trimmed + " (" + unit + ")";
}

std::string RowDescription(const std::vector<std::string>& names, const ResultsRow& row) {
    std::string text;
    // Goes by the fields, not the names, so a ninth field under eight names still appears, as
    // "column 9".
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
        const std::string name = c < names.size() ? std::string(TrimBlanks(names[c])) : "column " + std::to_string(c + 1);
        const std::string value(TrimBlanks(row.fields[c]));
        const std::string unit = ColumnUnit(name);
        if (!text.empty()) text += "\n";
        text += name + ": " + (value.empty() ? std::string("(empty)") : unit.empty() ? value : value + " " + unit);
    }
    return text;
}

std::string RowsCsv(const std::vector<std::string>& names, const std::vector<const ResultsRow*>& rows) {
    const auto join = [](const std::vector<std::string>& fields) {
        std::string line;
        // Joined without the closing comma, which SplitFields does not need to read the text back.
        for (std::size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? "," : "") + std::string(TrimBlanks(fields[i]));
        return line + "\n";
    };
    std::string text = join(names);
    for (const ResultsRow* row : rows) text += join(row->fields);
    return text;
}

ResultsRows ParseResultsText(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a line break runs to the end of the text.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && TrimBlanks(lines.back()).empty()) lines.pop_back();

    ResultsRows results;
    if (lines.empty()) return results;
    for (const auto& name : SplitFields(lines.front())) results.names.emplace_back(TrimBlanks(name));
    // Blank lines between others stay as rows without numbers, so row indexes keep in step with
    // the lines; only those at the end were removed.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ResultsRow row;
        // Copied because the lines are views into the caller's text, which the rows may outlive.
        row.line = std::string(lines[i]);
        row.fields = SplitFields(lines[i]);
        row.plot_id = FieldNumber(row.fields, 0);
        row.x = FieldNumber(row.fields, 1);
        row.y = FieldNumber(row.fields, 2);
        for (std::size_t e = 0; e < row.estimates.size(); ++e) row.estimates[e] = FieldNumber(row.fields, 3 + e);
        results.rows.push_back(std::move(row));
    }
    return results;
}

Result<ResultsRows> ReadResultsFile(const std::filesystem::path& path) {
    const auto contents = ReadWholeFile(path);
    if (!contents) return Failure{"Cannot read the results file " + DisplayPath(path) + "."};
    return ParseResultsText(*contents);
}

}  // namespace kuvo3::window
