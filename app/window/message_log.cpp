/*
 * Keeps messages in order of arrival and counts them by kind, where MessageKind turns a text into
 * the key that similar messages share.
 */
#include "app/window/message_log.h"

#include <algorithm>
#include <utility>

#include "app/window/repeated_messages.h"

namespace kuvo3::window {

void MessageLog::Add(LoggedMessage message) {
    const std::string kind = MessageKind(message.text);
    // Keys and counts are parallel vectors, so the position of a key is also that of its count;
    // both must grow together.
    const auto found = std::find(kind_keys_.begin(), kind_keys_.end(), kind);
    if (found == kind_keys_.end()) {
        kind_keys_.push_back(kind);
        kinds_.push_back({message.text, 1});
    } else {
        ++kinds_[static_cast<std::size_t>(found - kind_keys_.begin())].count;
    }
    // The message is moved away here, so its text has to be used before this step.
    entries_.push_back(std::move(message));
}

std::string LoggedMessageLine(const LoggedMessage& message) {
    return message.time + "\t" + message.step + "\t" + (message.plot > 0 ? std::to_string(message.plot) : "") + "\t" +
           message.text + (message.shown ? "" : "\t(not shown)");
}

std::string MessageLog::Text() const {
    std::string text;
    for (const LoggedMessage& message : entries_) text += LoggedMessageLine(message) + "\n";
    if (!kinds_.empty()) text += "\n";
    for (const KindCount& kind : kinds_) text += std::to_string(kind.count) + " x " + kind.example + "\n";
    return text;
}

}  // namespace kuvo3::window
