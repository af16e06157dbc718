/*
 * Shows the message log in a dockable table, with a summary of the most frequent kinds above it.
 * Refresh copies new log entries into the table and rebuilds the summary; it has to be called
 * after the log grows, as nothing here watches the log. Copy and Save both take their text from
 * SelectedText, so they give the same result for the same selection.
 */
#include "app/window/messages_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <string>

#include "common/text_file.h"

namespace kuvo3::window {
namespace {

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The counts of the most frequent kinds, as one or more lines.
QString KindsText(const MessageLog& log) {
    const auto& kinds = log.Kinds();
    if (kinds.empty()) return QStringLiteral("No messages since the window opened.");
    std::vector<MessageLog::KindCount> sorted = kinds;
    // Sorts a copy, so the log keeps its own order. The stable sort leaves kinds with equal counts
    // in the order they first came up.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    QString text = QStringLiteral("%1 messages of %2 kinds").arg(log.Entries().size()).arg(kinds.size());
    constexpr std::size_t kShown = 5;
    for (std::size_t k = 0; k < sorted.size() && k < kShown; ++k) {
        // The example goes in last, so a percent sign with a digit in a message is not taken for a
        // placeholder.
        text += QStringLiteral("\n%1 x %2").arg(sorted[k].count).arg(ToQString(sorted[k].example));
    }
    // With 7 kinds, five are listed and this line reports 2 more.
    if (sorted.size() > kShown) text += QStringLiteral("\n… and %1 more kinds").arg(sorted.size() - kShown);
    return text;
}

}  // namespace

MessagesPane::MessagesPane(const MessageLog& log, Dialogs& dialogs, QWidget* parent)
    : QDockWidget(QStringLiteral("Messages"), parent), log_(log), dialogs_(dialogs) {
    setObjectName(QStringLiteral("MessagesPane"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    summary_ = new QLabel(body);
    summary_->setObjectName(QStringLiteral("MessageKinds"));
    // Message texts may contain characters that look like markup; plain text shows them as they
    // are.
    summary_->setTextFormat(Qt::PlainText);
    summary_->setWordWrap(true);
    table_ = new QTableWidget(0, 4, body);
    table_->setObjectName(QStringLiteral("MessageList"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Step"), QStringLiteral("Plot"), QStringLiteral("Message")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* buttons = new QHBoxLayout();
    auto* copy = new QPushButton(QStringLiteral("Copy"), body);
    copy->setObjectName(QStringLiteral("CopyMessages"));
    auto* save = new QPushButton(QStringLiteral("Save…"), body);
    save->setObjectName(QStringLiteral("SaveMessages"));
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addStretch();
    layout->addWidget(summary_);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    setWidget(body);
    connect(copy, &QPushButton::clicked, this, [this] { CopySelected(); });
    connect(save, &QPushButton::clicked, this, [this] { SaveAs(); });
    resize(720, 360);
    // Fills the summary from the start, and the table too if the log already has entries.
    Refresh();
}

void MessagesPane::Refresh() {
    const auto& entries = log_.Entries();
    // The table's row count marks how far the log has been copied, so a call adds just the new
    // entries. This relies on the log growing only at its end and on row numbers matching entry
    // indexes, which SelectedText needs too; sorting or removing rows would break both.
    for (auto row = static_cast<std::size_t>(table_->rowCount()); row < entries.size(); ++row) {
        const LoggedMessage& m = entries[row];
        const int r = static_cast<int>(row);
        table_->insertRow(r);
        table_->setItem(r, 0, new QTableWidgetItem(ToQString(m.time)));
        table_->setItem(r, 1, new QTableWidgetItem(ToQString(m.step)));
        table_->setItem(r, 2, new QTableWidgetItem(m.plot > 0 ? QString::number(m.plot) : QString()));
        auto* text = new QTableWidgetItem(ToQString(m.text) + (m.shown ? QString() : QStringLiteral(" (not shown)")));
        // The tooltip gives the full text when the column is too narrow for it.
        text->setToolTip(ToQString(m.text));
        table_->setItem(r, 3, text);
    }
    summary_->setText(KindsText(log_));
}

QString MessagesPane::SelectedText() const {
    // The selection model promises no order; the set puts the rows back in log order.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.insert(index.row());
    // Without a selection the whole log is returned, including the counts per kind, which a
    // selection leaves out.
    if (rows.empty()) return ToQString(log_.Text());
    std::string text;
    for (int row : rows) text += LoggedMessageLine(log_.Entries()[static_cast<std::size_t>(row)]) + "\n";
    return ToQString(text);
}

void MessagesPane::CopySelected() const { QApplication::clipboard()->setText(SelectedText()); }

void MessagesPane::SaveAs() {
    const auto chosen = dialogs_.ChooseSaveFile(this, QStringLiteral("Save the messages"),
                                                {QStringLiteral("Text files (*.txt)")}, QStringLiteral("messages.txt"));
    // No file was chosen, so nothing is written and no message appears.
    if (!chosen) return;
    if (!WriteTextFile(*chosen, SelectedText().toStdString())) {
        dialogs_.ShowMessage(this, QStringLiteral("Messages"), QStringLiteral("Cannot write ") + ToQString(*chosen) + ".");
    }
}

}  // namespace kuvo3::window
