#pragma once

// What the validation's fuzz targets share: the checks of what a reader of the figures sees.

#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "validation/accuracy.h"
#include "validation/accuracy_table.h"
#include "validation/validation_notes.h"

namespace kuvo3::fuzz {

// A refusal quotes at most ten items (the columns present) of up to 60 characters, each
// character up to four bytes as an escape.
inline constexpr std::size_t kLongestValidationMessage = 3000;
// A note names at most a few quoted items and lists of numbers.
inline constexpr std::size_t kLongestNote = 1500;
// A line of the accuracy table: eleven figures of at most 15 significant digits.
inline constexpr std::size_t kLongestTableLine = 250;

// A refusal of the validation is one plain line of a bounded length.
inline void CheckValidationRefusal(std::string_view message) {
    CheckOneLine(message, "a refusal is not one plain line");
    Check(message.size() <= kLongestValidationMessage, "a refusal is too long", message);
    Check(!message.empty(), "an empty refusal");
}

// The figures, notes and table of a field table against a results table.
inline void CheckValidation(const validation::FieldTable& field, const validation::ResultsTable& results) {
    const auto accuracy = validation::CompareWithField(field, results);
    for (const std::string& note : validation::ValidationNotes(field, results, accuracy)) {
        CheckOneLine(note, "a note is not one plain line");
        Check(note.size() <= kLongestNote, "a note is too long", note);
    }
    const std::string table = validation::AccuracyTableText(accuracy);
    std::size_t start = 0;
    for (std::size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string_view line(table.data() + start, end - start);
        CheckOneLine(line, "a table line holds a control character");
        Check(line.size() <= kLongestTableLine, "a table line is too long", line);
    }
    const std::string csv = validation::AccuracyCsv(accuracy);
    for (const char c : csv) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F), "accuracy.csv holds an odd byte", csv);
    }
}

}  // namespace kuvo3::fuzz
