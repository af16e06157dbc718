/*
 * Reduces a message text to its kind by replacing the numbers in it, and keeps one record per kind
 * that decides whether the next such message is shown plain, shown with a check box or only
 * counted. Next updates the record, Silence switches it to counting, and Hidden reads the counts
 * back for HiddenMessagesSummary. The records live until Clear, so it has to run between steps.
 */
#include "app/window/repeated_messages.h"

#include <algorithm>
#include <cctype>

namespace kuvo3::window {

std::string MessageKind(std::string_view text) {
    std::string kind;
    kind.reserve(text.size());
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    const auto letter_or_digit = [&](std::size_t i) {
        return std::isalnum(static_cast<unsigned char>(text[i])) != 0;
    };
    for (std::size_t i = 0; i < text.size();) {
        // A minus sign before a number, not inside a word, belongs to it.
        const bool sign = text[i] == '-' && digit(i + 1) && (i == 0 || !letter_or_digit(i - 1));
        if (!digit(i) && !sign) {
            kind += text[i++];
            continue;
        }
        // The sign, the digits and one decimal part become a single "#": "at -3.50 m" gives "at #
        // m", "tile-12" keeps its hyphen as "tile-#", and "1.2.3" gives "#.#".
        if (sign) ++i;
        while (digit(i)) ++i;
        // A decimal part belongs to the number.
        if (i + 1 < text.size() && text[i] == '.' && digit(i + 1)) {
            ++i;
            while (digit(i)) ++i;
        }
        kind += '#';
    }
    return kind;
}

RepeatedMessages::Presentation RepeatedMessages::Next(std::string_view text) {
    Seen& seen = seen_[MessageKind(text)];
    if (seen.shown == 0 && !seen.silenced) seen.example = std::string(text);
    if (seen.silenced) {
        ++seen.hidden;
        // Once set, this stays set, even if later hidden texts equal the example again.
        seen.varied = seen.varied || text != seen.example;
        return Presentation::Hidden;
    }
    ++seen.shown;
    return seen.shown == 1 ? Presentation::Plain : Presentation::WithCheckBox;
}

void RepeatedMessages::Silence(std::string_view text) {
    Seen& seen = seen_[MessageKind(text)];
    // Covers a kind silenced before Next has seen it.
    if (seen.example.empty()) seen.example = std::string(text);
    if (seen.silenced) return;
    seen.silenced = true;
    // The map has no order of its own, so each kind takes a rising number here, by which Hidden
    // sorts.
    seen.silenced_order = silenced_count_++;
}

std::vector<RepeatedMessages::HiddenCount> RepeatedMessages::Hidden() const {
    std::vector<std::pair<std::size_t, HiddenCount>> ordered;
    for (const auto& [kind, seen] : seen_) {
        if (seen.silenced && seen.hidden > 0) {
            ordered.push_back({seen.silenced_order, {seen.example, seen.hidden, seen.varied}});
        }
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HiddenCount> hidden;
    hidden.reserve(ordered.size());
    for (auto& entry : ordered) hidden.push_back(std::move(entry.second));
    return hidden;
}

void RepeatedMessages::Clear() {
    seen_.clear();
    silenced_count_ = 0;
}

std::string HiddenMessagesSummary(const std::vector<RepeatedMessages::HiddenCount>& hidden) {
    if (hidden.empty()) return {};
    std::size_t total = 0;
    for (const auto& entry : hidden) total += entry.count;
    std::string summary = std::to_string(total) + (total == 1 ? " message was" : " messages were") +
                          " not shown in this step:";
    for (const auto& entry : hidden) {
        summary += "\n" + std::to_string(entry.count) + (entry.varied ? " x messages like \"" : " x \"") + entry.text + "\"";
    }
    return summary;
}

}  // namespace kuvo3::window
