/*
 * Turns a plot table into numbered plots and writes plots out as text. ReadPlotTable splits the
 * text into lines and fields, finds the three columns by name and collects raw rows, which
 * NumberPlots checks for repeated ids and gives whole numbers. TransformPlots then moves the
 * coordinates in place. PlotLocationText writes number and position, and PlotIdsText writes the
 * table that leads from a number back to the original id.
 */
#include "import/plot_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "common/message_text.h"
#include "common/number_format.h"
#include "common/text_items.h"

namespace kuvo3::import {
namespace {

// Kept as doubles so that a parsed number can be compared before it is cast. A double holds
// 2147483647 exactly.
constexpr double kLowestPlot = 1;
constexpr double kHighestPlot = std::numeric_limits<std::int32_t>::max();

// Strips spaces and tabs at both ends; text made of nothing else becomes empty.
std::string Trim(std::string_view s) {
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    const auto end = s.find_last_not_of(" \t");
    return std::string(s.substr(begin, end - begin + 1));
}

// The fields of one line, quotes removed ("" inside quotes is one quote).
std::vector<std::string> SplitFields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            // A doubled quote is tested before a closing one, or it would end the quoted part. The
            // line "a ""b"", c",5 gives the two fields a "b", c and 5.
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field.push_back(ch);
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == separator) {
            fields.push_back(Trim(field));
            field.clear();
        } else {
            field.push_back(ch);
        }
    }
    // The last field has no separator after it. A line ending in a separator therefore gives an
    // empty last field, and an empty line gives one empty field.
    fields.push_back(Trim(field));
    return fields;
}

// The views point into text, which must outlive them. Splitting comes before quotes are looked at,
// so a quoted field cannot span lines. A final line break gives one more, empty line: "a\r\nb\n"
// becomes "a", "b" and "".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Returns the leftmost match. A name given by the user replaces the usual ones instead of adding
// to them. The usual names must be in lower case, since just the header is lowered before that
// comparison.
std::optional<std::size_t> FindColumn(const std::vector<std::string>& header, const std::string& wanted,
                                      std::span<const std::string_view> usual) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = AsciiLower(header[i]);
        if (!wanted.empty()) {
            if (name == AsciiLower(wanted)) return i;
        } else if (std::find(usual.begin(), usual.end(), name) != usual.end()) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<std::vector<PlotRow>> ReadPlotTable(const std::string& text, const PlotColumns& columns,
                                           const std::string& name) {
    std::string_view body = text;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first column's name
    // and keep it from matching.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const auto lines = Lines(body);
    if (lines.empty() || Trim(lines[0]).empty()) return Failure{name + ": no header row"};
    char separator = ',';
    // A comma anywhere in the header decides for commas. Semicolon and tab are tried in turn when
    // there is none, so "id;x;y" is split at semicolons.
    if (lines[0].find(',') == std::string_view::npos) {
        if (lines[0].find(';') != std::string_view::npos) separator = ';';
        else if (lines[0].find('\t') != std::string_view::npos) separator = '\t';
    }
    const auto header = SplitFields(lines[0], separator);
    const auto id = FindColumn(header, columns.id, kUsualPlotIdColumns);
    constexpr std::array<std::string_view, 3> kUsualX = {"x", "east", "easting"};
    constexpr std::array<std::string_view, 3> kUsualY = {"y", "north", "northing"};
    const auto x = FindColumn(header, columns.x, kUsualX);
    const auto y = FindColumn(header, columns.y, kUsualY);
    const auto missing = [&](const std::string& given, const char* option, const char* usual) {
        return Failure{name + ": no column " + (given.empty() ? std::string(usual) : "\"" + given + "\"") +
                       " in the header row; name it with " + option};
    };
    if (!id) return missing(columns.id, "--id", "for the plot number (id, plot, plot_id, number, nr)");
    if (!x) return missing(columns.x, "--x", "for X (x, east, easting)");
    if (!y) return missing(columns.y, "--y", "for Y (y, north, northing)");
    std::vector<RawPlot> rows;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        if (Trim(lines[n]).empty()) continue;
        const auto fields = SplitFields(lines[n], separator);
        // Blank lines are skipped but still counted, so the number in a message is the one a text
        // editor shows.
        const std::string where = name + " line " + std::to_string(n + 1);
        // Just the columns used must be present. With the id in column 0, X in 3 and Y in 2, a
        // line needs 4 fields, and missing fields after those do no harm.
        const std::size_t need = std::max({*id, *x, *y}) + 1;
        if (fields.size() < need) return Failure{where + ": too few fields"};
        const auto vx = ParseNumber(fields[*x]);
        const auto vy = ParseNumber(fields[*y]);
        if (!vx) return Failure{where + ": X " + QuotedMessageItem(fields[*x]) + " is not a number"};
        if (!vy) return Failure{where + ": Y " + QuotedMessageItem(fields[*y]) + " is not a number"};
        if (fields[*id].empty()) return Failure{where + ": the plot has no id"};
        rows.push_back(RawPlot{fields[*id], *vx, *vy, where});
    }
    if (rows.empty()) return Failure{name + ": no plots below the header row"};
    return NumberPlots(rows);
}

// Keeps the order of the rows. If all ids are numbers, they must themselves be valid plot numbers;
// a single text id sends the whole set down the second path, where numbers are derived.
Result<std::vector<PlotRow>> NumberPlots(const std::vector<RawPlot>& rows) {
    std::vector<PlotRow> plots;
    // Two rows of one id would be one plot to Step 3, their pulses pooled.
    std::unordered_map<std::string, std::size_t> first_row;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto [seen, added] = first_row.emplace(rows[i].id, i);
        if (!added) {
            return Failure{rows[i].where + ": plot " + QuotedMessageItem(rows[i].id) + " stands on " +
                           rows[seen->second].where + " too; two field plots cannot share an id"};
        }
    }
    const bool numeric = std::all_of(rows.begin(), rows.end(), [](const RawPlot& r) { return ParseNumber(r.id).has_value(); });
    if (numeric) {
        // Ids that differ as text can still be one number, such as "7" and "07", so the numbers
        // need a check of their own.
        std::unordered_map<std::int32_t, std::size_t> first_number;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const RawPlot& r = rows[i];
            const double number = *ParseNumber(r.id);
            // The range is tested before the cast below, because casting a double that does not
            // fit in an int32 is undefined.
            if (number != std::floor(number) || number < kLowestPlot || number > kHighestPlot) {
                return Failure{r.where + ": plot number " + MessageItem(r.id) + " is not a whole number from " +
                               MessageNumber(kLowestPlot) + " to " + MessageNumber(kHighestPlot)};
            }
            const auto whole = static_cast<std::int32_t>(number);
            const auto [seen, added] = first_number.emplace(whole, i);
            if (!added) {
                return Failure{r.where + ": plot number " + MessageItem(r.id) + " stands on " +
                               rows[seen->second].where + " too; two field plots cannot share a number"};
            }
            plots.push_back(PlotRow{whole, r.x, r.y, r.id});
        }
        return plots;
    }
    // Text ids: their numeric parts when those are plot numbers and tell them apart, else
    // their order.
    std::vector<std::int32_t> parts;
    std::unordered_map<std::int32_t, std::size_t> seen;
    for (const RawPlot& r : rows) {
        // Joins all the digits of an id: "A12-3" gives 123.
        std::string digits;
        for (const char c : r.id) {
            if (std::isdigit(static_cast<unsigned char>(c)) != 0) digits.push_back(c);
        }
        const auto number = digits.empty() || digits.size() > 10 ? std::nullopt : ParseNumber(digits);
        // The tests run from left to right, so the cast sees just numbers within range. Emplace
        // fails for a number already taken: "A1" and "B1" both give 1, and the set falls back to 1
        // and 2 by order.
        if (!number || *number < kLowestPlot || *number > kHighestPlot || !seen.emplace(static_cast<std::int32_t>(*number), 0).second) {
            // One unusable id discards the derived numbers of all rows, so numbers from ids and
            // numbers from order are never mixed.
            parts.clear();
            break;
        }
        parts.push_back(static_cast<std::int32_t>(*number));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // parts is either empty or as long as rows, so the index is valid.
        const auto number = parts.empty() ? static_cast<std::int32_t>(i + 1) : parts[i];
        plots.push_back(PlotRow{number, rows[i].x, rows[i].y, rows[i].id});
    }
    return plots;
}

std::string PlotIdsText(const std::vector<PlotRow>& plots) {
    std::string text = "plot,id\r\n";
    for (const auto& p : plots) {
        std::string id = p.id;
        // An id holding a comma, a quote or a line break is put in quotes with its own quotes
        // doubled, as CSV wants: A,"1" is written as "A,""1""".
        if (id.find_first_of(",\"\r\n") != std::string::npos) {
            std::string quoted = "\"";
            for (const char c : id) {
                if (c == '"') quoted += '"';
                quoted += c;
            }
            id = quoted + "\"";
        }
        text += std::to_string(p.number) + "," + id + "\r\n";
    }
    return text;
}

// Apply works on separate arrays of X and Y, so the coordinates are copied out and back by index.
// A plot that PROJ cannot transform comes back with infinite coordinates.
void TransformPlots(std::vector<PlotRow>& plots, const MapTransform& transform) {
    std::vector<double> x;
    std::vector<double> y;
    for (const auto& p : plots) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    transform.Apply(x, y);
    for (std::size_t i = 0; i < plots.size(); ++i) {
        plots[i].x = x[i];
        plots[i].y = y[i];
    }
}

// Writes no header row, unlike PlotIdsText, and gives an empty text for no plots.
std::string PlotLocationText(const std::vector<PlotRow>& plots) {
    std::string text;
    for (const auto& p : plots) {
        text += std::to_string(p.number) + "," + ShortestDecimal(p.x) + "," + ShortestDecimal(p.y) + "\r\n";
    }
    return text;
}

}  // namespace kuvo3::import
