/*
 * Turns a field table into one measured record per plot. The --columns text is first parsed into a
 * choice of columns, that choice is resolved to positions in the CSV header, and the rows are then
 * read through those positions. Missing columns and non-finite numbers stop the reading with a
 * failure, whereas rows without a plot number, repeated plots and text cells are noted in the
 * result for the caller to report.
 */
#include "validation/field_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "common/file_io.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "common/text_items.h"

namespace kuvo3::validation {

namespace {

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// The columns present, as messages quote them: the first few, then how many in all.
std::string ColumnList(const std::vector<std::string>& header) {
    constexpr std::size_t kListed = 10;
    std::string list;
    for (std::size_t i = 0; i < header.size() && i < kListed; ++i) {
        if (!list.empty()) list += ", ";
        list += QuotedMessageItem(header[i]);
    }
    // With twelve columns the list shows ten names and ends in "(12 in all)".
    if (header.size() > kListed) list += ", … (" + std::to_string(header.size()) + " in all)";
    return list.empty() ? "none" : list;
}

std::optional<std::size_t> FindColumn(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) return i;
    }
    return std::nullopt;
}

}  // namespace

Result<FieldColumns> ParseColumnMapping(std::string_view text) {
    FieldColumns columns;
    // Tells ReadFieldTable to take only the columns named here and not to look for headers that
    // match attribute names.
    columns.attributes_named = true;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma the pair runs to the end of the text. For "Vol=a,G=b" the pairs
        // end at 5 and 9, and start then becomes 10, past the size of 9, which ends the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string pair = Trim(text.substr(start, comma - start));
        start = comma + 1;
        if (pair.empty()) {
            if (comma >= text.size()) break;
            // Empty pairs are passed over, so a doubled or trailing comma does no harm.
            continue;
        }
        // Splits at the first '=', so a column name may itself contain '='.
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            return Failure{"--columns: " + QuotedMessageItem(pair) +
                           " is not ATTRIBUTE=COLUMN (attributes: Vol, G, N, HGM, DGM)."};
        }
        const std::string name = Trim(std::string_view(pair).substr(0, eq));
        const std::string column = Trim(std::string_view(pair).substr(eq + 1));
        const std::optional<Attribute> attribute = AttributeFromName(name);
        if (!attribute) {
            return Failure{"--columns: " + QuotedMessageItem(name) +
                           " is not an attribute (attributes: Vol, G, N, HGM, DGM)."};
        }
        if (column.empty()) return Failure{"--columns: no column is named for " + std::string(AttributeName(*attribute)) + "."};
        if (columns.attributes[Index(*attribute)]) {
            return Failure{"--columns: " + std::string(AttributeName(*attribute)) + " is named twice."};
        }
        columns.attributes[Index(*attribute)] = column;
    }
    bool any = false;
    for (const auto& c : columns.attributes) any = any || c.has_value();
    if (!any) return Failure{"--columns names no attribute (give e.g. Vol=vol_m3ha,HGM=hgm_m)."};
    return columns;
}

// Relies on strtod, which returns an infinity when a number overflows, so "1e999" is caught along
// with "inf" and "nan". The end pointer must reach the end of the trimmed item; "info" is
// therefore text and not a number.
bool IsNonFiniteNumber(std::string_view text) {
    const std::string item = Trim(text);
    if (item.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(item.c_str(), &end);
    return end == item.c_str() + item.size() && !std::isfinite(value);
}

std::optional<long long> WholePlotNumber(std::string_view text) {
    const std::optional<double> value = ParseNumber(Trim(text));
    // The limit keeps the value in the range where a double holds whole numbers exactly and the
    // cast below is defined. "17.0" passes as 17; "17.5" differs from its floor and is refused.
    if (!value || *value != std::floor(*value) || std::fabs(*value) > 1e15) return std::nullopt;
    return static_cast<long long>(*value);
}

Result<FieldTable> ReadFieldTable(const CsvTable& csv, const FieldColumns& columns, const PlotIds& ids) {
    FieldTable table;
    // ParseCsv leaves the header empty when the text has no non-blank line; the header accesses
    // below need at least one column.
    if (csv.header.empty()) return Failure{"The field table has no header row."};

    std::size_t id_index = 0;
    if (columns.id) {
        const std::optional<std::size_t> found = FindColumn(csv.header, *columns.id);
        if (!found) {
            return Failure{"The field table has no id column " + QuotedMessageItem(*columns.id) +
                           "; its columns are: " + ColumnList(csv.header) + "."};
        }
        id_index = *found;
    }
    table.id_column = csv.header[id_index];

    std::array<std::optional<std::size_t>, kAttributeCount> indices;
    for (Attribute a : kAttributes) {
        if (columns.attributes_named) {
            const std::optional<std::string>& name = columns.attributes[Index(a)];
            if (!name) continue;
            indices[Index(a)] = FindColumn(csv.header, *name);
            if (!indices[Index(a)]) {
                return Failure{"The field table has no column " + QuotedMessageItem(*name) + " (named for " +
                               std::string(AttributeName(a)) + "); its columns are: " + ColumnList(csv.header) + "."};
            }
        } else {
            for (std::size_t i = 0; i < csv.header.size(); ++i) {
                // The id column is left out, so a plot number column headed "N" is not taken for
                // the stem number. If several headers match one attribute, the last of them is
                // used.
                if (i != id_index && AttributeFromName(csv.header[i]) == a) indices[Index(a)] = i;
            }
        }
        // Set exactly when the index is set, which the message for non-finite cells below relies
        // on.
        if (indices[Index(a)]) table.columns[Index(a)] = csv.header[*indices[Index(a)]];
    }
    bool any = false;
    for (const auto& i : indices) any = any || i.has_value();
    if (!any) {
        return Failure{"The field table has no column named Vol, G, N, HGM or DGM; name its columns with "
                       "--columns (e.g. Vol=vol_m3ha,HGM=hgm_m). Its columns are: " + ColumnList(csv.header) + "."};
    }

    std::unordered_map<std::string, long long> numbers_of_ids;
    // Inverts ids to look up numbers by text; emplace keeps the first number met if two share an
    // id.
    for (const auto& [number, id] : ids) numbers_of_ids.emplace(id, number);
    // The field plot ids take precedence over the number in the cell: if plot 3 has the id "12", a
    // cell "12" means plot 3 and not plot 12.
    const auto plot_of = [&](std::string_view cell) -> std::optional<long long> {
        if (!numbers_of_ids.empty()) {
            const auto found = numbers_of_ids.find(Trim(cell));
            if (found != numbers_of_ids.end()) return found->second;
        }
        return WholePlotNumber(cell);
    };
    // Holds the index in table.plots at which each plot number is stored.
    std::unordered_map<long long, std::size_t> position;
    std::unordered_map<long long, int> rows_of;
    for (std::size_t r = 0; r < csv.rows.size(); ++r) {
        const std::vector<std::string>& row = csv.rows[r];
        const auto cell = [&row](std::size_t i) { return i < row.size() ? std::string_view(row[i]) : std::string_view(); };
        const std::optional<long long> plot = plot_of(cell(id_index));
        if (!plot) {
            table.rows_without_plot.push_back(csv.row_lines[r]);
            // The attribute cells of such a row are not looked at, so they can neither fail the
            // reading nor count as text cells.
            continue;
        }
        FieldPlot field{*plot, {}, csv.row_lines[r]};
        for (Attribute a : kAttributes) {
            if (!indices[Index(a)]) continue;
            const std::string text = Trim(cell(*indices[Index(a)]));
            field.values[Index(a)] = ParseNumber(text);
            // A number or a blank cell is settled here; what remains is either a non-finite
            // number, which fails, or text, which is counted and leaves the value missing.
            if (field.values[Index(a)] || text.empty()) continue;
            if (IsNonFiniteNumber(text)) {
                return Failure{"Line " + std::to_string(csv.row_lines[r]) + ", column " +
                               QuotedMessageItem(*table.columns[Index(a)]) + ": " + QuotedMessageItem(text) +
                               " is not a finite number; give a number or leave the cell blank."};
            }
            TextCells& cells = table.text_cells[Index(a)];
            // All text cells are counted but only the first three are kept: a fourth raises count
            // to 4 and adds nothing to first. Cells of a row that a later one replaces stay
            // counted.
            if (++cells.count <= kTextCellsNamed) cells.first.emplace_back(csv.row_lines[r], text);
        }
        // Comparing with exactly 2 lists a plot once, at its second row, however many follow.
        if (++rows_of[*plot] == 2) table.repeated_plots.push_back(*plot);
        const auto [it, inserted] = position.try_emplace(*plot, table.plots.size());
        if (inserted) {
            table.plots.push_back(field);
        } else {
            // The later row replaces the earlier one whole, so a blank cell in it also removes a
            // value measured before. The plot keeps the position of its first row.
            table.plots[it->second] = field;
        }
    }
    return table;
}

Result<FieldTable> ReadFieldTableFile(const std::filesystem::path& path, const std::optional<std::string>& id_column,
                                      const std::optional<std::string>& mapping, const PlotIds& ids) {
    FieldColumns columns;
    if (mapping) {
        // The mapping is checked before the file is opened, so a mistake in it is reported first.
        Result<FieldColumns> parsed = ParseColumnMapping(*mapping);
        if (!parsed) return Failure{parsed.error()};
        columns = *parsed;
    }
    // Must follow the mapping, because assigning the parsed columns overwrites the whole struct,
    // id included.
    columns.id = id_column;
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return Failure{"Cannot read the field table " + DisplayPath(path) + "."};
    Result<CsvTable> csv = ParseCsv(*text);
    if (!csv) return Failure{"Field table " + DisplayPath(path) + ": " + csv.error()};
    Result<FieldTable> field = ReadFieldTable(*csv, columns, ids);
    if (!field) return Failure{"Field table " + DisplayPath(path) + ": " + field.error()};
    return field;
}

}  // namespace kuvo3::validation
