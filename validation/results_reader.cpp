/*
 * Parses the text of a results file into one entry per plot number. ReadResultsTable checks the
 * header first, then takes the text line by line through NextLine and SplitCommas. A wrong header
 * or a non-finite number ends the reading with a failure, while a line that merely does not parse
 * is noted by its number and passed over. The helpers return views into the caller's text, but the
 * table keeps only numbers, so it can outlive that text.
 */
#include "validation/results_reader.h"

#include <unordered_map>
#include <string>

#include "common/message_text.h"
#include "common/text_items.h"
#include "common/trim_blanks.h"
#include "validation/field_table.h"

namespace kuvo3::validation {

namespace {

constexpr std::array<std::string_view, 8> kHeaderNames = {"Plot_ID", "X", "Y", "Vol", "G", "N", "HGM", "DGM"};

// Returns at least one field, and a closing comma adds an empty last one: "7, 1," gives "7", "1"
// and "". Quotes have no special meaning.
std::vector<std::string_view> SplitCommas(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(TrimBlanks(line.substr(start)));
            return fields;
        }
        fields.push_back(TrimBlanks(line.substr(start, comma - start)));
        start = comma + 1;
    }
}

// The next line of text (without its CR LF, LF or CR); advances pos.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    const std::string_view line = text.substr(start, pos - start);
    // Taking CR and then LF in two steps makes CR LF one line end, which keeps the line numbers
    // right.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    return line;
}

bool IsHeader(std::string_view line) {
    const std::vector<std::string_view> names = SplitCommas(line);
    if (names.size() != kHeaderNames.size()) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != kHeaderNames[i]) return false;
    }
    return true;
}

}  // namespace

Result<ResultsTable> ReadResultsTable(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t pos = 0;
    const std::string_view header = NextLine(text, pos);
    if (!IsHeader(header)) {
        return Failure{"The results file does not start with the line \"Plot_ID, X, Y, Vol, G, N, HGM, DGM\"; it starts "
                       "with " + QuotedMessageItem(header) + "."};
    }

    ResultsTable table;
    std::unordered_map<long long, std::size_t> position;
    std::unordered_map<long long, int> lines_of;
    int line_number = 1;
    while (pos < text.size()) {
        const std::string_view line = NextLine(text, pos);
        ++line_number;
        if (TrimBlanks(line).empty()) continue;
        const std::vector<std::string_view> fields = SplitCommas(line);
        // Runs before the check of the line's shape, so a non-finite number fails the whole file
        // even on a line with too few or too many fields. Field 0 is left out: a bad plot number
        // only makes its line unreadable.
        for (std::size_t i = 1; i < fields.size() && i < kHeaderNames.size(); ++i) {
            if (IsNonFiniteNumber(fields[i])) {
                return Failure{"Line " + std::to_string(line_number) + ", field " + std::string(kHeaderNames[i]) +
                               ": " + QuotedMessageItem(fields[i]) + " is not a finite number."};
            }
        }
        // Eight fields and the empty ninth after the closing comma; a missing closing comma is tolerated.
        const bool shaped = fields.size() == 8 || (fields.size() == 9 && fields[8].empty());
        const std::optional<long long> plot = shaped ? WholePlotNumber(fields[0]) : std::nullopt;
        const std::optional<double> x = shaped ? ParseNumber(fields[1]) : std::nullopt;
        const std::optional<double> y = shaped ? ParseNumber(fields[2]) : std::nullopt;
        // The zeros merely fill the entry when a part is missing; such a line is not readable and
        // is dropped below.
        ResultsLine result{plot.value_or(0), x.value_or(0.0), y.value_or(0.0), {}, line_number};
        bool readable = plot && x && y;
        for (std::size_t i = 0; readable && i < kAttributeCount; ++i) {
            // Estimates follow the plot number, X and Y, so the attribute order must match the
            // header's from Vol on.
            const std::string_view field = fields[3 + i];
            if (field.empty()) continue;
            result.estimates[i] = ParseNumber(field);
            readable = result.estimates[i].has_value();
        }
        if (!readable) {
            table.unreadable_lines.push_back(line_number);
            continue;
        }
        // Comparing with exactly 2 lists a plot once, however many lines it has.
        if (++lines_of[result.plot] == 2) table.repeated_plots.push_back(result.plot);
        const auto [it, inserted] = position.try_emplace(result.plot, table.lines.size());
        if (inserted) {
            table.lines.push_back(result);
        } else {
            table.set_aside.push_back(table.lines[it->second]);
            table.lines[it->second] = result;
        }
    }
    return table;
}

}  // namespace kuvo3::validation
