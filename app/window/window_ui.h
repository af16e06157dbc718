#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/dialogs.h"
#include "app/window/message_log.h"
#include "app/window/repeated_messages.h"
#include "common/user_interface.h"

class QLabel;
class QWidget;

namespace kuvo3::window {

// The title of the messages of the steps: the application's name.
inline constexpr const char* kMessageTitle = "KUVO3";

// The five user-interface operations of the steps, carried out on the main window:
// the status label, the pointer over the window, the two modal dialogs and the yield.
// Around them: the repeated messages of a step can be silenced, and the status label's
// tooltip holds the whole status text followed by notes of the window.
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
    void PlotStarted(std::size_t record_number) override;

    // The folder the file dialog opens in (empty: the dialog's own choice).
    void SetStartFolder(std::function<QString()> start_folder) { start_folder_ = std::move(start_folder); }
    // Called with every path chosen in the file dialog.
    void SetOnFileChosen(std::function<void(const std::string&)> chosen) { on_file_chosen_ = std::move(chosen); }
    // Called with every record number that Step 3 starts on.
    void SetOnPlotStarted(std::function<void(std::size_t)> started) { on_plot_started_ = std::move(started); }

    // Lines shown in the status tooltip below the status text.
    void SetNotes(const QStringList& notes);

    // Every message, shown or not, also goes to `log`; `logged` is called after each.
    void SetLog(MessageLog* log, std::function<void()> logged) {
        log_ = log;
        on_logged_ = std::move(logged);
    }

    // A step starts (`name` as the log shows it): every message text counts as new.
    void BeginStep(std::string name = {});
    // The step has ended: when messages were hidden, one message says how many, by text.
    void EndStep();

private:
    void RefreshToolTip();

    QWidget& window_;
    QLabel& status_label_;
    Dialogs& dialogs_;
    std::function<bool()> closing_;
    std::function<QString()> start_folder_;
    std::function<void(const std::string&)> on_file_chosen_;
    std::function<void(std::size_t)> on_plot_started_;
    QString status_;
    QStringList notes_;
    RepeatedMessages repeated_;
    MessageLog* log_ = nullptr;
    std::function<void()> on_logged_;
    std::string step_name_;
    std::size_t plot_ = 0;
};

}  // namespace kuvo3::window
