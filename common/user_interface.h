#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kuvo3 {

// The mouse pointer shown over the main window.
enum class PointerKind { Hourglass, Arrow };

// The only way any step reaches the user. A window, a console or a test double stands
// behind it. Every call happens on the one thread that runs the steps.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Replaces the one-line status text.
    virtual void SetStatus(std::string_view text) = 0;

    // Shows the busy pointer or the plain arrow (the arrow itself, not a default).
    virtual void SetPointer(PointerKind kind) = 0;

    // Asks the user for a file to open. `filter` is a bar-separated list of
    // description|pattern pairs. Returns nothing when the user cancels.
    virtual std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view filter) = 0;

    // Shows a modal message with a single OK button; returns once it is acknowledged.
    virtual void ShowMessage(std::string_view text) = 0;

    // Lets the window handle pending events. Returns false when the program is closing:
    // the running step then ends at once, leaving its files complete.
    virtual bool YieldToWindow() = 0;

    // Tells that Step 3 starts on record `record_number` (counting from 1) of the plot
    // location file. A window shows it as progress; nothing else needs it.
    virtual void PlotStarted(std::size_t /*record_number*/) {}
};

}  // namespace kuvo3
