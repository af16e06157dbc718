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
// file dialog (nothing by default, as on a cancel) and any side effect come from the
// test's callbacks.
class FakeDialogs final : public Dialogs {
public:
    struct FileRequest {
        QString title;
        QStringList name_filters;
        QWidget* parent;
    };
    struct Message {
        QString title;
        QString text;
    };

    std::optional<std::string> ChooseOpenFile(QWidget* parent, const QString& title,
                                              const QStringList& name_filters) override {
        file_requests.push_back({title, name_filters, parent});
        if (on_choose) return on_choose();
        return std::nullopt;
    }
    void ShowMessage(QWidget* /*parent*/, const QString& title, const QString& text) override {
        messages.push_back({title, text});
        if (on_message) on_message();
    }

    std::function<std::optional<std::string>()> on_choose;
    std::function<void()> on_message;
    std::vector<FileRequest> file_requests;
    std::vector<Message> messages;
};

}  // namespace kuvo3::window::testing
