#include "app/console_ui.h"

namespace kuvo3 {

ConsoleUi::ConsoleUi(std::FILE* out, std::FILE* err, bool redraw_status)
    : out_(out), err_(err), redraw_status_(redraw_status) {}

ConsoleUi::~ConsoleUi() { FinishStatusLine(); }

void ConsoleUi::SetStatus(std::string_view text) {
    if (redraw_status_) {
        // Carriage return, the text, then clear what a longer earlier text left behind.
        std::fprintf(out_, "\r%.*s\x1b[K", static_cast<int>(text.size()), text.data());
        status_line_open_ = true;
    } else {
        std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    std::fflush(out_);
}

void ConsoleUi::SetPointer(PointerKind /*kind*/) {}

std::optional<std::string> ConsoleUi::ChooseOpenFile(std::string_view /*title*/, std::string_view /*filter*/) {
    return chosen_file_;
}

void ConsoleUi::ShowMessage(std::string_view text) {
    FinishStatusLine();
    std::fprintf(err_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(err_);
}

bool ConsoleUi::YieldToWindow() { return true; }

void ConsoleUi::FinishStatusLine() {
    if (status_line_open_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        status_line_open_ = false;
    }
}

}  // namespace kuvo3
