#pragma once

#include <QDockWidget>

#include "app/window/dialogs.h"
#include "app/window/message_log.h"

class QLabel;
class QTableWidget;

namespace kuvo3::window {

// View > Messages: every message since the window opened, with its time, step and plot,
// a count per kind above the list, and Copy and Save… for the selected rows (all rows
// when none is selected). A dock of the main window, floating when first shown.
class MessagesPane final : public QDockWidget {
public:
    MessagesPane(const MessageLog& log, Dialogs& dialogs, QWidget* parent);

    // Adds the rows of the messages logged since the last refresh and renews the counts.
    void Refresh();

    QTableWidget& Table() const { return *table_; }
    QLabel& Summary() const { return *summary_; }

    // The text of the selected rows, or of the whole log when none is selected.
    QString SelectedText() const;
    void CopySelected() const;
    void SaveAs();

private:
    const MessageLog& log_;
    Dialogs& dialogs_;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace kuvo3::window
