#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

class QWidget;

namespace kuvo3::window {

// The modal dialogs of the window: the open-file dialog (CommonDialog1), the message
// box, and the save dialog of the results view. The window reaches them only through
// this interface, so that another implementation can answer without a person in front
// of the screen.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows the modal open-file dialog with `title` and the Qt name filters `name_filters`
    // ("HDR files (*.hdr)"), opened in `start_folder` (the dialog's own choice when empty).
    // Returns the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> ChooseOpenFile(QWidget* parent, const QString& title,
                                                      const QStringList& name_filters,
                                                      const QString& start_folder) = 0;

    // Shows a modal message box with `text`, no icon and a single OK button, titled
    // `title`; returns once OK is pressed.
    virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text) = 0;

    // As ShowMessage, with a check box labelled `check_box_text` below the text. Returns
    // whether the box was ticked when OK was pressed.
    virtual bool ShowMessageWithCheckBox(QWidget* parent, const QString& title, const QString& text,
                                         const QString& check_box_text) = 0;

    // Shows the modal dialog for choosing a file to write, starting at `proposed` (a
    // path). Returns the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> ChooseSaveFile(QWidget* parent, const QString& title,
                                                      const QStringList& name_filters,
                                                      const QString& proposed) = 0;
};

// The real dialogs: QFileDialog and QMessageBox.
class QtDialogs final : public Dialogs {
public:
    std::optional<std::string> ChooseOpenFile(QWidget* parent, const QString& title,
                                              const QStringList& name_filters,
                                              const QString& start_folder) override;
    void ShowMessage(QWidget* parent, const QString& title, const QString& text) override;
    bool ShowMessageWithCheckBox(QWidget* parent, const QString& title, const QString& text,
                                 const QString& check_box_text) override;
    std::optional<std::string> ChooseSaveFile(QWidget* parent, const QString& title,
                                              const QStringList& name_filters, const QString& proposed) override;
};

}  // namespace kuvo3::window
