#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

class QWidget;

namespace kuvo3::window {

// The two modal dialogs of the window: the open-file dialog (CommonDialog1) and the
// message box. The window reaches them only through this interface, so that another
// implementation can answer without a person in front of the screen.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows the modal open-file dialog with `title` and the Qt name filters `name_filters`
    // ("HDR files (*.hdr)"). Returns the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> ChooseOpenFile(QWidget* parent, const QString& title,
                                                      const QStringList& name_filters) = 0;

    // Shows a modal message box with `text`, no icon and a single OK button, titled
    // `title`; returns once OK is pressed.
    virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The real dialogs: QFileDialog and QMessageBox.
class QtDialogs final : public Dialogs {
public:
    std::optional<std::string> ChooseOpenFile(QWidget* parent, const QString& title,
                                              const QStringList& name_filters) override;
    void ShowMessage(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace kuvo3::window
