/*
 * Builds each modal dialog as a local Qt object, runs it with exec() and turns the answer into
 * plain values, so a call returns only after the user has closed the dialog. Both file choosers
 * set up a QFileDialog and leave running it and converting the path to ChosenPath. Nothing is kept
 * between calls.
 */
#include "app/window/dialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace kuvo3::window {
namespace {

// Cancelling, an empty selection and an empty name all come back as nullopt. The bytes are in the
// file system's encoding, ready for opening the file.
std::optional<std::string> ChosenPath(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

}  // namespace

std::optional<std::string> QtDialogs::ChooseOpenFile(QWidget* parent, const QString& title,
                                                     const QStringList& name_filters,
                                                     const QString& start_folder) {
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!start_folder.isEmpty()) dialog.setDirectory(start_folder);
    if (!name_filters.isEmpty()) dialog.setNameFilters(name_filters);
    return ChosenPath(dialog);
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    // Qt would otherwise guess the format and could render a text holding tags as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::ShowMessageWithCheckBox(QWidget* parent, const QString& title, const QString& text,
                                        const QString& check_box_text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    // The box owns the check box, and both live until this function returns, so reading it after
    // exec() is valid.
    auto* check = new QCheckBox(check_box_text, &box);
    box.setCheckBox(check);
    box.exec();
    return check->isChecked();
}

std::optional<std::string> QtDialogs::ChooseSaveFile(QWidget* parent, const QString& title,
                                                     const QStringList& name_filters, const QString& proposed) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user type the name of a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!name_filters.isEmpty()) dialog.setNameFilters(name_filters);
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    return ChosenPath(dialog);
}

}  // namespace kuvo3::window
