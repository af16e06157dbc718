#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/dialogs.h"
#include "common/user_interface.h"

class QLabel;
class QWidget;

namespace kuvo3::window {

// The five user-interface operations of the steps, carried out on the main window:
// the status label, the pointer over the window, the two modal dialogs and the yield.
class WindowUi final : public UserInterface {
public:
    // `closing` tells whether the window has been asked to close; from then on every
    // yield answers false so that the running step ends.
    WindowUi(QWidget& window, QLabel& status_label, Dialogs& dialogs, std::function<bool()> closing);

    void SetStatus(std::string_view text) override;
    void SetPointer(PointerKind kind) override;
    std::optional<std::string> ChooseOpenFile(std::string_view title, std::string_view filter) override;
    void ShowMessage(std::string_view text) override;
    bool YieldToWindow() override;

private:
    QWidget& window_;
    QLabel& status_label_;
    Dialogs& dialogs_;
    std::function<bool()> closing_;
};

}  // namespace kuvo3::window
