/*
 * Turns the already joined field table, results and accuracy figures into plain sentences; it
 * reads no files and computes no accuracy figures of its own. Notes about the two files as wholes
 * come first, then those per measured attribute, then what the field table did not measure. A
 * condition that does not occur adds no sentence, so the opening line with the plot counts is the
 * one note present in every list. List and Plural build the repeated wording, and the order of the
 * push_back calls is the order of the notes.
 */
#include "validation/validation_notes.h"

#include <algorithm>

#include "common/message_text.h"
#include "common/number_format.h"

namespace kuvo3::validation {

namespace {

constexpr std::size_t kListedAtMost = 10;

// Joins the numbers with commas and cuts a long list short while still telling its full length.
// Twelve items give the first ten and then ", ... (12 in all)"; exactly ten are listed whole, with
// no suffix.
template <class T>
std::string List(const std::vector<T>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < kListedAtMost; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(items[i]);
    }
    if (items.size() > kListedAtMost) text += ", ... (" + std::to_string(items.size()) + " in all)";
    return text;
}

// The number is part of the result, and zero takes the plural: "0 plots", "1 plot", "2 plots".
std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// `accuracy` must hold each attribute's entry at its Index(), since it is both looked up by index
// and walked in order.
std::vector<std::string> ValidationNotes(const FieldTable& field, const ResultsTable& results,
                                         const std::array<AttributeAccuracy, kAttributeCount>& accuracy) {
    std::vector<std::string> notes;
    notes.push_back("Results file: " + Plural(results.lines.size(), "plot", "plots") + "; field table: " +
                    Plural(field.plots.size(), "plot", "plots") + " (plot number column " + QuotedMessageItem(field.id_column) + ").");
    if (!results.repeated_plots.empty()) {
        notes.push_back("The results file holds " + Plural(results.repeated_plots.size(), "plot number", "plot numbers") +
                        " on several lines (" + List(results.repeated_plots) +
                        "): the last line of each counts, as it saw the pulses of all its centres.");
    }
    // One note per negative estimate, so a single earlier line can give several. Attributes the
    // field did not measure are skipped, as they have no figures to be missing from.
    for (const ResultsLine& earlier : results.set_aside) {
        for (Attribute a : kAttributes) {
            const std::optional<double>& estimate = earlier.estimates[Index(a)];
            // The test for a missing estimate must stay first, as the next one dereferences it.
            if (!estimate || *estimate >= 0.0 || !accuracy[Index(a)].measured) continue;
            notes.push_back(std::string(AttributeName(a)) + ": the set-aside line " + std::to_string(earlier.line) +
                            " of plot " + FormatNumber(static_cast<double>(earlier.plot), "000") +
                            " has a negative estimate (" + FormatNumber(*estimate, "0.0") + " " +
                            std::string(AttributeUnit(a)) + "); it is not in the figures.");
        }
    }
    if (!field.repeated_plots.empty()) {
        notes.push_back("The field table holds " + Plural(field.repeated_plots.size(), "plot number", "plot numbers") +
                        " on several rows (" + List(field.repeated_plots) + "): the last row of each counts.");
    }
    if (!results.unreadable_lines.empty()) {
        notes.push_back("Results file lines that are not plot lines were left out: line " +
                        List(results.unreadable_lines) + ".");
    }
    if (!field.rows_without_plot.empty()) {
        notes.push_back("Field table rows without a whole plot number were left out: line " +
                        List(field.rows_without_plot) + ".");
    }
    for (const AttributeAccuracy& a : accuracy) {
        const std::string name(AttributeName(a.attribute));
        if (!a.measured) continue;
        // `first` holds only the first few cells while `count` covers them all: with five text
        // cells, three are named and "…" stands for the other two.
        const TextCells& text = field.text_cells[Index(a.attribute)];
        if (text.count > 0) {
            std::string named;
            for (const auto& [line, cell] : text.first) {
                named += (named.empty() ? "" : ", ") + std::string("line ") + std::to_string(line) + " " +
                         QuotedMessageItem(cell);
            }
            if (text.count > text.first.size()) named += ", …";
            notes.push_back(name + ": " + Plural(text.count, "field cell is", "field cells are") +
                            " not a number and left out as without a field value (" + named + ").");
        }
        if (a.left_out.total() > 0) {
            notes.push_back(name + ": " + std::to_string(a.left_out.total()) + " left out: " +
                            Plural(static_cast<std::size_t>(a.left_out.no_field_value), "plot", "plots") +
                            " without a field value, " +
                            Plural(static_cast<std::size_t>(a.left_out.no_results), "field plot", "field plots") +
                            " without a results line, " +
                            Plural(static_cast<std::size_t>(a.left_out.empty_estimate), "empty estimate",
                                   "empty estimates") + ".");
        }
        if (a.negative_estimates > 0) {
            // Starting from zero is enough because at least one estimate is negative here: 12.0,
            // -3.2 and -0.4 give -3.2.
            double lowest = 0.0;
            for (const PairedValue& p : a.pairs) lowest = std::min(lowest, p.estimated);
            notes.push_back(name + ": " + std::to_string(a.negative_estimates) + " of " + std::to_string(a.n) +
                            " estimates are negative (lowest " + FormatNumber(lowest, "0.0") + " " +
                            std::string(AttributeUnit(a.attribute)) + "); they count in the figures as written.");
        }
    }
    // Gathered in a second pass so that the unmeasured attributes share one sentence after the
    // per-attribute notes.
    std::string unmeasured;
    for (const AttributeAccuracy& a : accuracy) {
        if (a.measured) continue;
        unmeasured += (unmeasured.empty() ? "" : ", ") + std::string(AttributeName(a.attribute));
    }
    if (!unmeasured.empty()) notes.push_back("Not measured in the field table: " + unmeasured + ".");
    if (!accuracy[Index(Attribute::HGM)].measured) {
        notes.push_back("Without a field HGM the residuals are drawn against the observed value of each attribute.");
    }
    return notes;
}

}  // namespace kuvo3::validation
