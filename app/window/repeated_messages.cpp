#include "app/window/repeated_messages.h"

#include <algorithm>

namespace kuvo3::window {

RepeatedMessages::Presentation RepeatedMessages::Next(std::string_view text) {
    Seen& seen = seen_[std::string(text)];
    if (seen.silenced) {
        ++seen.hidden;
        return Presentation::Hidden;
    }
    ++seen.shown;
    return seen.shown == 1 ? Presentation::Plain : Presentation::WithCheckBox;
}

void RepeatedMessages::Silence(std::string_view text) {
    Seen& seen = seen_[std::string(text)];
    if (seen.silenced) return;
    seen.silenced = true;
    seen.silenced_order = silenced_count_++;
}

std::vector<RepeatedMessages::HiddenCount> RepeatedMessages::Hidden() const {
    std::vector<std::pair<std::size_t, HiddenCount>> ordered;
    for (const auto& [text, seen] : seen_) {
        if (seen.silenced && seen.hidden > 0) ordered.push_back({seen.silenced_order, {text, seen.hidden}});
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
        summary += "\n" + std::to_string(entry.count) + " x \"" + entry.text + "\"";
    }
    return summary;
}

}  // namespace kuvo3::window
