/*
 * Splits CSV text into a header and data rows in one pass over the characters. Characters gather
 * in the current field, a comma closes the field and a line end closes the row, while a quoted
 * part is consumed by an inner loop in which commas and line ends are plain content. Two line
 * counters run along, one for the current position and one for the start of the row, so that
 * messages can name the line where a row began.
 */
#include "validation/csv_table.h"

namespace kuvo3::validation {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// A row of nothing but empty fields, such as ",,", counts as blank and is skipped like an empty
// line.
bool AllBlank(const std::vector<std::string>& fields) {
    for (const std::string& f : fields) {
        if (!f.empty()) return false;
    }
    return true;
}

}  // namespace

Result<CsvTable> ParseCsv(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

    CsvTable table;
    bool have_header = false;
    std::vector<std::string> fields;
    std::string field;
    bool field_quoted = false;  // the current field had a quoted part: keep its blanks
    int line = 1;
    int row_line = 1;

    const auto end_field = [&] {
        fields.push_back(field_quoted ? field : Trimmed(field));
        field.clear();
        field_quoted = false;
    };
    const auto end_row = [&] {
        end_field();
        if (!AllBlank(fields)) {
            if (!have_header) {
                table.header = std::move(fields);
                have_header = true;
            } else {
                table.rows.push_back(std::move(fields));
                table.row_lines.push_back(row_line);
            }
        }
        // After the moves above fields is valid but its content unspecified; clearing makes it
        // empty for the next row.
        fields.clear();
    };

    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A quoted part: blanks typed before it are dropped.
            if (!field_quoted) field = Trimmed(field);
            // Also keeps a second quoted part in the same field from trimming blanks that the
            // first one held.
            field_quoted = true;
            const int open_line = line;
            ++i;
            for (;;) {
                if (i >= text.size()) {
                    return Failure{"A quoted field that starts on line " + std::to_string(open_line) +
                                   " is not closed."};
                }
                const char q = text[i];
                if (q == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // CR LF inside quotes is counted once, at its LF; a CR counts only when no LF
                // follows.
                if (q == '\n' || (q == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'))) ++line;
                field += q;
                ++i;
            }
            // Blanks after the closing quote are dropped; anything else is kept as typed.
            while (i < text.size() && IsBlank(text[i])) ++i;
            continue;
        }
        if (c == ',') {
            end_field();
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            end_row();
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2u : 1u;
            ++line;
            row_line = line;
            continue;
        }
        field += c;
        ++i;
    }
    // Closes a last row that has no line end; after a final line end nothing is pending.
    if (!field.empty() || field_quoted || !fields.empty()) end_row();
    return table;
}

}  // namespace kuvo3::validation
