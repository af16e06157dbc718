#include "app/console_ui.h"

#include <string>

#include "common/message_text.h"

namespace kuvo3 {

ConsoleUi::ConsoleUi(std::FILE* out, std::FILE* err, bool redraw_status)
    : out_(out), err_(err), redraw_status_(redraw_status) {}

ConsoleUi::~ConsoleUi() { FinishStatusLine(); }

void ConsoleUi::SetStatus(std::string_view text) {
    // Once nobody reads the status lines any more, the steps go on without them.
    if (out_failed_) return;
    if (redraw_status_) {
        // Carriage return, the text, then clear what a longer earlier text left behind.
        const std::string line = "\r" + EscapeForMessage(text) + "\x1b[K";
        std::fwrite(line.data(), 1, line.size(), out_);
        status_line_open_ = true;
    } else {
        const std::string line = EscapeForMessage(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), out_);
    }
    if (std::fflush(out_) != 0 || std::ferror(out_) != 0) out_failed_ = true;
}

void ConsoleUi::SetPointer(PointerKind /*kind*/) {}

std::optional<std::string> ConsoleUi::ChooseOpenFile(std::string_view /*title*/, std::string_view /*filter*/) {
    return chosen_file_;
}

void ConsoleUi::ShowMessage(std::string_view text) {
    FinishStatusLine();
    // One line whatever the text holds: a control character cannot break it or reach the terminal.
    const std::string line = EscapeForMessage(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

bool ConsoleUi::YieldToWindow() { return true; }

void ConsoleUi::FinishStatusLine() {
    if (status_line_open_ && !out_failed_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        status_line_open_ = false;
    }
}

}  // namespace kuvo3
