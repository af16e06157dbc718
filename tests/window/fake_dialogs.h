#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/dialogs.h"

namespace kuvo3::window::testing {

// Dialogs that answer without a person: every call is recorded, and the answer of the
// file dialogs (nothing by default, as on a cancel), of the check box (not ticked by
// default) and any side effect come from the test's callbacks.
class FakeDialogs final : public Dialogs {
public:
    struct FileRequest {
        QString title;
        QStringList name_filters;
        QWidget* parent;
        QString start;  // the start folder, or the proposed path of a save dialog
    };
    struct Message {
        QString title;
        QString text;
        QString check_box;  // empty for a box without a check box
    };

    std::optional<std::string> ChooseOpenFile(QWidget* parent, const QString& title, const QStringList& name_filters,
                                              const QString& start_folder) override {
        file_requests.push_back({title, name_filters, parent, start_folder});
        if (on_choose) return on_choose();
        return std::nullopt;
    }
    void ShowMessage(QWidget* /*parent*/, const QString& title, const QString& text) override {
        messages.push_back({title, text, QString()});
        if (on_message) on_message();
    }
    bool ShowMessageWithCheckBox(QWidget* /*parent*/, const QString& title, const QString& text,
                                 const QString& check_box_text) override {
        messages.push_back({title, text, check_box_text});
        if (on_message) on_message();
        return tick && tick(text);
    }
    std::optional<std::string> ChooseSaveFile(QWidget* parent, const QString& title, const QStringList& name_filters,
                                              const QString& proposed) override {
        save_requests.push_back({title, name_filters, parent, proposed});
        if (on_save) return on_save();
        return std::nullopt;
    }

    std::function<std::optional<std::string>()> on_choose;
    std::function<std::optional<std::string>()> on_save;
    std::function<void()> on_message;
    std::function<bool(const QString&)> tick;
    std::vector<FileRequest> file_requests;
    std::vector<FileRequest> save_requests;
    std::vector<Message> messages;
};

}  // namespace kuvo3::window::testing
