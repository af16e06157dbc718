#include "app/window/window_ui.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QString>
#include <QStringList>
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
    : window_(window), status_label_(status_label), dialogs_(dialogs), closing_(std::move(closing)) {}

void WindowUi::SetStatus(std::string_view text) {
    // The label keeps its one line of 289 pixels, which cuts a long text such as the last
    // one of Step 3; the pointer resting on the label shows the whole text.
    const QString status = ToQString(text);
    status_label_.setText(status);
    status_label_.setToolTip(status);
}

void WindowUi::SetPointer(PointerKind kind) {
    // Both kinds are set explicitly: the arrow is the arrow even where the window's own
    // default pointer is another one.
    window_.setCursor(QCursor(kind == PointerKind::Hourglass ? Qt::WaitCursor : Qt::ArrowCursor));
}

std::optional<std::string> WindowUi::ChooseOpenFile(std::string_view title, std::string_view filter) {
    QStringList name_filters;
    for (const auto& entry : ToQtNameFilters(filter)) name_filters.push_back(ToQString(entry));
    return dialogs_.ChooseOpenFile(&window_, ToQString(title), name_filters);
}

void WindowUi::ShowMessage(std::string_view text) {
    // No title of its own: the box carries the application's default title, its name.
    dialogs_.ShowMessage(&window_, QStringLiteral("KUVO3"), ToQString(text));
}

bool WindowUi::YieldToWindow() {
    if (closing_()) return false;
    QCoreApplication::processEvents();
    return !closing_();
}

}  // namespace kuvo3::window
