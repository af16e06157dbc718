#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "common/user_interface.h"

namespace kuvo3 {

// The user interface of the batch command. Status texts go to standard output, one
// line each (on a terminal one line redrawn in place, like a status label); messages go
// to standard error, one line each, and never wait. The file dialog answers with the
// path given on the command line. When writing a status line fails (the reader of a
// pipe has gone), later status lines are dropped and the steps go on.
class ConsoleUi : public UserInterface {
public:
    ConsoleUi(std::FILE* out, std::FILE* err, bool redraw_status);
    ~ConsoleUi() override;

    // The path that ChooseOpenFile answers with.
    void SetChosenFile(std::optional<std::string> path) { chosen_file_ = std::move(path); }

    void SetStatus(std::string_view text) override;
    void SetPointer(PointerKind kind) override;
    std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view filter) override;
    void ShowMessage(std::string_view text) override;
    bool YieldToWindow() override;

    // Ends a status line left open by a redraw.
    void FinishStatusLine();

private:
    std::FILE* out_;
    std::FILE* err_;
    bool redraw_status_;
    bool status_line_open_ = false;
    bool out_failed_ = false;  // standard output failed (its reader is gone): no more status lines
    std::optional<std::string> chosen_file_;
};

}  // namespace kuvo3
