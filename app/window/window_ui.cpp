#include "app/window/window_ui.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QTime>
#include <QWidget>
#include <utility>

#include "app/window/file_filter.h"

namespace kuvo3::window {
namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WindowUi::WindowUi(QWidget& window, QLabel& status_label, Dialogs& dialogs, std::function<bool()> closing)
    : window_(window), status_label_(status_label), dialogs_(dialogs), closing_(std::move(closing)) {
    status_ = status_label_.text();
}

void WindowUi::SetStatus(std::string_view text) {
    // Once a stop or close is asked for, the label says so until the step has ended.
    if (closing_()) return;
    // The label keeps its one line of 289 pixels, which cuts a long text such as the last
    // one of Step 3; the pointer resting on the label shows the whole text.
    status_ = ToQString(text);
    status_label_.setText(status_);
    RefreshToolTip();
}

void WindowUi::SetNotes(const QStringList& notes) {
    notes_ = notes;
    RefreshToolTip();
}

void WindowUi::RefreshToolTip() {
    QStringList lines{status_};
    lines.append(notes_);
    status_label_.setToolTip(lines.join(QLatin1Char('\n')));
}

void WindowUi::SetPointer(PointerKind kind) {
    // Both kinds are set explicitly: the arrow is the arrow even where the window's own
    // default pointer is another one.
    window_.setCursor(QCursor(kind == PointerKind::Hourglass ? Qt::WaitCursor : Qt::ArrowCursor));
}

std::optional<std::string> WindowUi::ChooseOpenFile(std::string_view title, std::string_view filter) {
    QStringList name_filters;
    for (const auto& entry : ToQtNameFilters(filter)) name_filters.push_back(ToQString(entry));
    const QString start = start_folder_ ? start_folder_() : QString();
    auto chosen = dialogs_.ChooseOpenFile(&window_, ToQString(title), name_filters, start);
    if (chosen && on_file_chosen_) on_file_chosen_(*chosen);
    return chosen;
}

void WindowUi::ShowMessage(std::string_view text) {
    const auto log = [&](bool shown) {
        if (log_ == nullptr) return;
        log_->Add({QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toStdString(), step_name_, plot_,
                   std::string(text), shown});
        if (on_logged_) on_logged_();
    };
    // A window that is closing shows no more messages: the step ends at its next yield.
    if (closing_()) {
        log(false);
        return;
    }
    const RepeatedMessages::Presentation presentation = repeated_.Next(text);
    log(presentation != RepeatedMessages::Presentation::Hidden);
    // No title of its own: the box carries the application's default title, its name.
    switch (presentation) {
        case RepeatedMessages::Presentation::Plain:
            dialogs_.ShowMessage(&window_, QString::fromUtf8(kMessageTitle), ToQString(text));
            return;
        case RepeatedMessages::Presentation::WithCheckBox:
            if (dialogs_.ShowMessageWithCheckBox(&window_, QString::fromUtf8(kMessageTitle), ToQString(text),
                                                 QString::fromUtf8(RepeatedMessages::kCheckBoxText))) {
                repeated_.Silence(text);
            }
            return;
        case RepeatedMessages::Presentation::Hidden:
            return;
    }
}

bool WindowUi::YieldToWindow() {
    if (closing_()) return false;
    QCoreApplication::processEvents();
    return !closing_();
}

void WindowUi::PlotStarted(std::size_t record_number) {
    plot_ = record_number;
    if (on_plot_started_) on_plot_started_(record_number);
}

void WindowUi::BeginStep(std::string name) {
    repeated_.Clear();
    step_name_ = std::move(name);
    plot_ = 0;
}

void WindowUi::EndStep() {
    const auto hidden = repeated_.Hidden();
    repeated_.Clear();
    // A window that is closing says nothing more.
    if (hidden.empty() || closing_()) return;
    dialogs_.ShowMessage(&window_, QString::fromUtf8(kMessageTitle), ToQString(HiddenMessagesSummary(hidden)));
}

}  // namespace kuvo3::window
