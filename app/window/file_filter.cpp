/*
 * Cuts the filter at every bar, walks the parts in twos as description and patterns, and builds
 * one Qt entry from each two. The parts are views into the caller's text, while the returned
 * entries are copies that outlive it.
 */
#include "app/window/file_filter.h"

#include <cstddef>

#include "common/trim_blanks.h"

namespace kuvo3::window {
namespace {

// Keeps empty parts: "A||B" gives "A", "" and "B". ToQtNameFilters needs this, since dropping one
// would shift descriptions onto pattern positions.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The patterns of a pattern list, separated by ';' or blanks, without empty ones.
std::vector<std::string_view> Patterns(std::string_view list) {
    std::vector<std::string_view> out;
    for (auto part : Split(list, "; \t")) {
        if (!part.empty()) out.push_back(part);
    }
    return out;
}

// True when `description` ends with "(...)" holding exactly `patterns`.
bool EndsWithPatterns(std::string_view description, const std::vector<std::string_view>& patterns) {
    // Compares pattern by pattern, so "Pics (*.png *.jpg)" matches the list "*.png;*.jpg" despite
    // the other separator, but not "*.jpg;*.png".
    if (description.empty() || description.back() != ')') return false;
    const auto open = description.rfind('(');
    if (open == std::string_view::npos) return false;
    return Patterns(description.substr(open + 1, description.size() - open - 2)) == patterns;
}

}  // namespace

std::vector<std::string> ToQtNameFilters(std::string_view filter) {
    std::vector<std::string> entries;
    if (TrimBlanks(filter).empty()) return entries;
    const auto parts = Split(filter, "|");
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        const std::string_view description = TrimBlanks(parts[i]);
        auto patterns = i + 1 < parts.size() ? Patterns(parts[i + 1]) : std::vector<std::string_view>{};
        if (patterns.empty()) patterns.push_back("*");
        // "All|*.*|" splits into three parts; the empty third has no partner and gives no entry.
        if (description.empty() && i + 1 >= parts.size()) continue;  // a trailing bar
        if (EndsWithPatterns(description, patterns)) {
            entries.emplace_back(description);
            continue;
        }
        std::string entry(description);
        // A pair with an empty description becomes just its brackets, such as "(*.txt)".
        if (!entry.empty()) entry += ' ';
        entry += '(';
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            if (p > 0) entry += ' ';
            entry += patterns[p];
        }
        entry += ')';
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace kuvo3::window
