#include "import/plot_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/message_text.h"
#include "common/number_format.h"
#include "common/text_items.h"

namespace kuvo3::import {
namespace {

constexpr double kLowestPlot = 1;
constexpr double kHighestPlot = std::numeric_limits<std::int32_t>::max();

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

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
    fields.push_back(Trim(field));
    return fields;
}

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

std::optional<std::size_t> FindColumn(const std::vector<std::string>& header, const std::string& wanted,
                                      std::initializer_list<std::string_view> usual) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = Lower(header[i]);
        if (!wanted.empty()) {
            if (name == Lower(wanted)) return i;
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
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const auto lines = Lines(body);
    if (lines.empty() || Trim(lines[0]).empty()) return Failure{name + ": no header row"};
    char separator = ',';
    if (lines[0].find(',') == std::string_view::npos) {
        if (lines[0].find(';') != std::string_view::npos) separator = ';';
        else if (lines[0].find('\t') != std::string_view::npos) separator = '\t';
    }
    const auto header = SplitFields(lines[0], separator);
    const auto id = FindColumn(header, columns.id, {"id", "plot", "plot_id", "number", "nr"});
    const auto x = FindColumn(header, columns.x, {"x", "east", "easting"});
    const auto y = FindColumn(header, columns.y, {"y", "north", "northing"});
    const auto missing = [&](const std::string& given, const char* option, const char* usual) {
        return Failure{name + ": no column " + (given.empty() ? std::string(usual) : "\"" + given + "\"") +
                       " in the header row; name it with " + option};
    };
    if (!id) return missing(columns.id, "--id", "for the plot number (id, plot, plot_id, number, nr)");
    if (!x) return missing(columns.x, "--x", "for X (x, east, easting)");
    if (!y) return missing(columns.y, "--y", "for Y (y, north, northing)");
    std::vector<PlotRow> plots;
    std::unordered_map<std::int32_t, std::size_t> first_line;  // plot number -> its line
    for (std::size_t n = 1; n < lines.size(); ++n) {
        if (Trim(lines[n]).empty()) continue;
        const auto fields = SplitFields(lines[n], separator);
        const std::string where = name + " line " + std::to_string(n + 1) + ": ";
        const std::size_t need = std::max({*id, *x, *y}) + 1;
        if (fields.size() < need) return Failure{where + "too few fields"};
        const auto number = ParseNumber(fields[*id]);
        const auto vx = ParseNumber(fields[*x]);
        const auto vy = ParseNumber(fields[*y]);
        if (!number || !vx || !vy) return Failure{where + "the plot number, X and Y must be numbers"};
        if (*number != std::floor(*number) || *number < kLowestPlot || *number > kHighestPlot) {
            return Failure{where + "plot number " + MessageItem(fields[*id]) + " is not a whole number from " +
                           MessageNumber(kLowestPlot) + " to " + MessageNumber(kHighestPlot)};
        }
        // Two rows of one number would be one plot to Step 3, its pulses pooled.
        const auto row = static_cast<std::int32_t>(*number);
        const auto [seen, added] = first_line.emplace(row, n + 1);
        if (!added) {
            return Failure{where + "plot number " + MessageItem(fields[*id]) + " stands on line " + std::to_string(seen->second) +
                           " too; two field plots cannot share a number"};
        }
        plots.push_back(PlotRow{row, *vx, *vy});
    }
    if (plots.empty()) return Failure{name + ": no plots below the header row"};
    return plots;
}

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

std::string PlotLocationText(const std::vector<PlotRow>& plots) {
    std::string text;
    for (const auto& p : plots) {
        text += std::to_string(p.number) + "," + ShortestDecimal(p.x) + "," + ShortestDecimal(p.y) + "\r\n";
    }
    return text;
}

}  // namespace kuvo3::import
