#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kuvo3::window {

// One message of a step, as the Messages pane lists it.
struct LoggedMessage {
    std::string time;       // "hh:mm:ss" when it came up
    std::string step;       // "Step 1", "Step 2", "Step 3"
    std::size_t plot = 0;   // Step 3's plot (record number) at the time; 0 for none
    std::string text;
    bool shown = true;      // false: silenced by its check box, or the window was closing
};

// Every message since the window opened, in order, with a count per kind (texts that
// differ only in their numbers).
class MessageLog {
public:
    struct KindCount {
        std::string example;  // the first text of the kind
        std::size_t count = 0;
    };

    void Add(LoggedMessage message);
    const std::vector<LoggedMessage>& Entries() const { return entries_; }
    // The kinds in the order they first came up.
    const std::vector<KindCount>& Kinds() const { return kinds_; }

    // The log as text to copy or save: a line per message ("time<TAB>step<TAB>plot<TAB>
    // text", plus "<TAB>(not shown)" for a message that was not shown), then a blank line
    // and a line per kind ("count x text").
    std::string Text() const;

private:
    std::vector<LoggedMessage> entries_;
    std::vector<KindCount> kinds_;
    std::vector<std::string> kind_keys_;
};

// One line of a logged message, as Text() writes it.
std::string LoggedMessageLine(const LoggedMessage& message);

}  // namespace kuvo3::window
