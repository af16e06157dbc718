/*
 * Shows a results file as a sortable table beside a map and keeps the selection of the two in
 * step. Reload reads the file into rows_, FillTable rebuilds the item model from it, and the map
 * receives the same rows. The table looks at the model through a sorting proxy, so a displayed row
 * number is not a line number; the index into rows_.rows stored with the cells is what links
 * table, map and CSV text. A map click selects a table row, and the selection change then tells
 * the map what to highlight. The reasons and the maps folder arrive separately, after
 * construction.
 */
#include "app/window/results_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "app/window/map_layer_image.h"
#include "app/window/results_map.h"
#include "common/system_paths.h"
#include "validation/plot_ids.h"
#include "common/text_file.h"

namespace kuvo3::window {
namespace {

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The number in a field, read as the file writes numbers.
std::optional<double> FieldNumber(const std::string& field) {
    // Strips spaces at both ends, then needs the whole rest to be a number: " 12.5 " gives 12.5,
    // while "12.5x", a blank field and an overflowing "1e999" give no value. from_chars ignores
    // the locale, so the decimal sign is always a point.
    std::string_view text(field);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The order of the steps matters: the table needs its model before its selection model is
// connected, and the widgets must all exist before Reload fills them.
ResultsWindow::ResultsWindow(const TerrainModel& model, std::filesystem::path results_file, Dialogs& dialogs,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), results_file_(std::move(results_file)), dialogs_(dialogs) {
    setObjectName(QStringLiteral("ResultsWindow"));
    setWindowTitle(QStringLiteral("KUVO3 results: ") + ToQString(DisplayPath(results_file_)));

    items_ = new QStandardItemModel(this);
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(items_);
    // Sorting goes by the value stored under this role, not by the cell's text, which would put
    // "10" before "9".
    sorted_->setSortRole(kResultsSortRole);

    table_ = new QTableView;
    table_->setObjectName(QStringLiteral("ResultsTable"));
    table_->setModel(sorted_);
    // Lines in file order until a column header is clicked.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's current indicator, so the indicator has to
    // be cleared to -1 before this call.
    table_->setSortingEnabled(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->setAlternatingRowColors(true);

    estimate_ = new QComboBox;
    estimate_->setObjectName(QStringLiteral("EstimateChoice"));
    // Added in the order of kEstimateNames, because the index in the box is passed to the map as
    // the estimate's index.
    for (const char* name : kEstimateNames) estimate_->addItem(QString::fromUtf8(name));
    save_ = new QPushButton(QStringLiteral("Save image…"));
    save_->setObjectName(QStringLiteral("SaveImage"));
    background_ = new QComboBox;
    background_->setObjectName(QStringLiteral("BackgroundChoice"));
    // Entry 0 stands for no layer, which shifts the layers by one: layer_files_[0] is entry 1.
    background_->addItem(QStringLiteral("Hillshade only"));
    export_ = new QPushButton(QStringLiteral("Export table…"));
    export_->setObjectName(QStringLiteral("ExportTable"));
    map_ = new ResultsMap;
    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("ResultsSummary"));

    auto* choice_row = new QHBoxLayout;
    auto* choice_label = new QLabel(QStringLiteral("&Estimate:"));
    choice_label->setBuddy(estimate_);
    choice_row->addWidget(choice_label);
    choice_row->addWidget(estimate_);
    auto* background_label = new QLabel(QStringLiteral("&Background:"));
    background_label->setBuddy(background_);
    choice_row->addWidget(background_label);
    choice_row->addWidget(background_);
    choice_row->addStretch(1);
    choice_row->addWidget(export_);
    choice_row->addWidget(save_);
    auto* map_side = new QWidget;
    auto* map_layout = new QVBoxLayout(map_side);
    map_layout->setContentsMargins(0, 0, 0, 0);
    map_layout->addLayout(choice_row);
    map_layout->addWidget(map_, 1);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(table_);
    splitter->addWidget(map_side);
    splitter->setObjectName(QStringLiteral("ResultsSplitter"));
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter_ = splitter;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(summary_);

    // A combo box reports -1 when it has no current entry; the clamp to 0 keeps that from turning
    // into a huge unsigned index.
    connect(estimate_, &QComboBox::currentIndexChanged, this,
            [this](int index) { map_->SetEstimate(static_cast<std::size_t>(std::max(index, 0))); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveImage(); });
    connect(export_, &QPushButton::clicked, this, [this] { ExportTable(); });
    connect(background_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index 0 and -1 both mean no layer. With three layer files the indexes 1 to 3 pass and
        // read layer_files_[0] to layer_files_[2].
        if (index <= 0 || static_cast<std::size_t>(index) > layer_files_.size()) {
            map_->SetBackground(std::nullopt);
            return;
        }
        auto layer = ReadMapLayer(layer_files_[static_cast<std::size_t>(index - 1)]);
        if (!layer) {
            map_->SetBackground(std::nullopt);
            dialogs_.ShowMessage(this, windowTitle(), ToQString(layer.error()));
            return;
        }
        // Whatever follows an earlier background separator is cut off first, so choosing one layer
        // after another replaces the note instead of lengthening the line.
        summary_->setText(summary_->text().section(QStringLiteral(" — background "), 0, 0) +
                          QStringLiteral(" — background %1 from %2 to %3")
                              .arg(layer->name)
                              .arg(layer->min, 0, 'g', 6)
                              .arg(layer->max, 0, 'g', 6));
        // The layer is moved away here, so its name and range have to be read before this line.
        map_->SetBackground(std::move(*layer));
    });
    auto* copy = new QShortcut(QKeySequence::Copy, table_);
    // The shortcut acts only while the table itself has the focus, which leaves Ctrl+C to the
    // other widgets.
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, [this] { CopySelected(); });
    // setModel gives the view a new selection model, so a later setModel on the table would leave
    // this connection on the old one.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { map_->SetSelected(SelectedRow()); });
    // The click does not highlight the plot directly: SelectRow changes the table's selection, and
    // the connection above passes that on to the map.
    map_->SetOnPlotClicked([this](std::size_t row) { SelectRow(row); });

    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    resize(screen != nullptr ? FitToScreen(QSize(1100, 640), screen->availableGeometry().size()) : QSize(1100, 640));
    // Must come before the widths are worked out, since TableWidth adds up columns that FillTable
    // has fitted to their contents.
    Reload();
    // The table as wide as its columns, the map the rest.
    const int table_width = std::min(TableWidth(), width() / 2);
    // The table gets at most half the window: at a width of 1100, columns needing 420 give 420 and
    // 680, columns needing 900 give 550 and 550.
    splitter_->setSizes({table_width, std::max(width() - table_width, 240)});
}

// An empty available size counts as unknown and leaves the wish unchanged. The product comes
// before the division because 9 / 10 alone is 0 in integers. For example, 1100 x 640 on an area of
// 1000 x 800 becomes 900 x 640.
QSize FitToScreen(QSize wanted, QSize available) {
    if (available.isEmpty()) return wanted;
    return {std::min(wanted.width(), available.width() * 9 / 10), std::min(wanted.height(), available.height() * 9 / 10)};
}

void ResultsWindow::SetFile(std::filesystem::path results_file) {
    results_file_ = std::move(results_file);
    setWindowTitle(QStringLiteral("KUVO3 results: ") + ToQString(DisplayPath(results_file_)));
    // Reasons are matched by plot number alone, so those of the previous file would attach
    // themselves to equal numbers in the new one. A caller with reasons for the new file has to
    // set them after this call.
    reasons_.clear();
    Reload();
}

void ResultsWindow::SetMapsFolder(const std::filesystem::path& maps_dir) {
    // Clearing and refilling the box changes its current index, which would run the background
    // handler in the middle of the rebuild. With the signals blocked, the map's background is
    // reset by hand at the end.
    const QSignalBlocker quiet(background_);
    layer_files_ = MapLayerFiles(maps_dir);
    background_->clear();
    background_->addItem(QStringLiteral("Hillshade only"));
    for (const auto& file : layer_files_) background_->addItem(ToQString(file.filename().string()));
    map_->SetBackground(std::nullopt);
}

// Only the table is rebuilt; the file is not read again and the map keeps its rows.
void ResultsWindow::SetReasons(std::map<double, std::string> reasons) {
    reasons_ = std::move(reasons);
    FillTable();
}

void ResultsWindow::Reload() {
    auto read = ReadResultsFile(results_file_);
    if (read) {
        rows_ = std::move(*read);
        const auto plots = std::count_if(rows_.rows.begin(), rows_.rows.end(),
                                         [](const ResultsRow& row) { return row.x && row.y; });
        summary_->setText(QStringLiteral("%1 lines, %2 plots on the map").arg(rows_.rows.size()).arg(plots));
    } else {
        // After a failed read the table and map are still refreshed below, from empty rows, so
        // nothing of the previous content stays beside the error text.
        rows_ = {};
        summary_->setText(ToQString(read.error()));
    }
    FillTable();
    map_->SetTerrain(model_);
    map_->SetRows(rows_.rows, rows_.names);
    // Refilling the table resets its model, which drops the selection without a selectionChanged
    // signal, so the map has to be told here.
    map_->SetSelected(std::nullopt);
}

void ResultsWindow::FillTable() {
    items_->clear();
    // The widest line decides the number of columns: with 8 names and one line of 10 fields there
    // are 10, the last two without a title, and shorter lines are padded with empty cells.
    std::size_t columns = rows_.names.size();
    for (const auto& row : rows_.rows) columns = std::max(columns, row.fields.size());
    // The reason of each row left with an empty estimate, where the run said one.
    std::vector<std::string> reasons(rows_.rows.size());
    bool any_reason = false;
    for (std::size_t r = 0; r < rows_.rows.size(); ++r) {
        const ResultsRow& row = rows_.rows[r];
        const bool empty = std::any_of(row.estimates.begin(), row.estimates.end(), [](const auto& e) { return !e; });
        if (!empty || !row.plot_id) continue;
        // The lookup compares doubles exactly, so the key must be the very value that the plot
        // field parses to.
        if (const auto found = reasons_.find(*row.plot_id); found != reasons_.end()) {
            reasons[r] = found->second;
            any_reason = true;
        }
    }
    // The field plot ids the plots import keeps beside the results file, where it numbered them.
    const validation::PlotIds ids = validation::ReadPlotIds(results_file_.parent_path() / kPlotIdsName);
    const bool with_ids = !ids.empty();
    // The optional columns follow those of the file: with 8 file columns, "Field id" is column 8
    // and "Reason" column 9, or column 8 when there are no ids. Labels and cells below are added
    // in this same order.
    items_->setColumnCount(static_cast<int>(columns + (with_ids ? 1 : 0) + (any_reason ? 1 : 0)));
    QStringList labels;
    for (std::size_t c = 0; c < columns; ++c) {
        labels.push_back(c < rows_.names.size() ? ToQString(ColumnTitle(rows_.names[c])) : QString());
    }
    if (with_ids) labels.push_back(QStringLiteral("Field id"));
    if (any_reason) labels.push_back(QStringLiteral("Reason"));
    items_->setHorizontalHeaderLabels(labels);
    for (std::size_t r = 0; r < rows_.rows.size(); ++r) {
        const ResultsRow& row = rows_.rows[r];
        QList<QStandardItem*> cells;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string field = c < row.fields.size() ? row.fields[c] : std::string();
            auto* item = new QStandardItem(ToQString(field));
            const auto number = FieldNumber(field);
            if (number) {
                item->setData(*number, kResultsSortRole);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // A negative estimate is marked as the map draws it, outside the ramp.
                if (*number < 0 && c >= 3 && c < 8) {
                    // Columns 3 to 7 hold the five estimates; a negative number elsewhere, such as
                    // a coordinate, stays unmarked.
                    item->setForeground(ResultsMap::NegativeColour());
                    item->setToolTip(QStringLiteral("A negative estimate"));
                }
            } else if (field.empty()) {
                // Empty estimates sort before every number.
                item->setData(std::numeric_limits<double>::lowest(), kResultsSortRole);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            } else {
                // Text that is not a number, including a field of spaces only, sorts as text.
                item->setData(ToQString(field), kResultsSortRole);
            }
            // The index into rows_.rows travels with the cell however the proxy sorts; SelectedRow
            // and SelectedCsv read it from column 0.
            item->setData(static_cast<qulonglong>(r), kResultsRowRole);
            cells.push_back(item);
        }
        if (with_ids) {
            // The ids are keyed by whole numbers, so plot 12.0 is looked up as 12. A line without
            // a plot number, or with one not listed, gets an empty cell.
            const auto id = row.plot_id ? ids.find(static_cast<long long>(*row.plot_id)) : ids.end();
            auto* item = new QStandardItem(id != ids.end() ? ToQString(id->second) : QString());
            item->setData(item->text(), kResultsSortRole);
            item->setData(static_cast<qulonglong>(r), kResultsRowRole);
            cells.push_back(item);
        }
        if (any_reason) {
            auto* reason = new QStandardItem(ToQString(reasons[r]));
            reason->setToolTip(ToQString(reasons[r]));
            reason->setData(ToQString(reasons[r]), kResultsSortRole);
            reason->setData(static_cast<qulonglong>(r), kResultsRowRole);
            cells.push_back(reason);
        }
        // Appending in file order makes the model's row r the line r, which SelectRow relies on.
        // The model takes ownership of the items.
        items_->appendRow(cells);
    }
    // The field id is shown beside the plot number it names.
    QHeaderView& header = *table_->horizontalHeader();
    // Puts each section back at its own position first, so a move made by an earlier fill does not
    // add to the next one. The move after it is only visual: with 8 file columns the order shown
    // is 0, 8, 1, 2 and so on, while the model's column numbers stay as they are.
    for (int logical = 0; logical < header.count(); ++logical) header.moveSection(header.visualIndex(logical), logical);
    if (with_ids) header.moveSection(header.visualIndex(static_cast<int>(columns)), 1);
    table_->resizeColumnsToContents();
}

// The scroll bar's width is counted whether or not it is showing, so the columns still fit when it
// appears.
int ResultsWindow::TableWidth() const {
    int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < items_->columnCount(); ++c) width += table_->columnWidth(c);
    return width;
}

std::optional<std::size_t> ResultsWindow::SelectedRow() const {
    const auto selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    return static_cast<std::size_t>(selected.front().data(kResultsRowRole).toULongLong());
}

void ResultsWindow::SelectRow(std::size_t row) {
    // The row comes from the map, so it is checked against the table before being used as a model
    // index.
    if (row >= static_cast<std::size_t>(items_->rowCount())) return;
    const QModelIndex shown = sorted_->mapFromSource(items_->index(static_cast<int>(row), 0));
    table_->selectRow(shown.row());
    table_->scrollTo(shown);
}

std::string ResultsWindow::SelectedCsv() const {
    std::vector<int> shown;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) shown.push_back(index.row());
    // The selection model need not list rows from top to bottom; sorting the displayed positions
    // gives the order the user sees, and each position is then translated back to its line. The
    // "Field id" and "Reason" columns are not part of ResultsRow and so do not appear in the text.
    std::sort(shown.begin(), shown.end());
    std::vector<const ResultsRow*> rows;
    for (int r : shown) {
        const auto line = sorted_->index(r, 0).data(kResultsRowRole).toULongLong();
        if (line < rows_.rows.size()) rows.push_back(&rows_.rows[line]);
    }
    return RowsCsv(rows_.names, rows);
}

void ResultsWindow::CopySelected() const { QApplication::clipboard()->setText(ToQString(SelectedCsv())); }

bool ResultsWindow::ExportTable() {
    const QString proposed = ToQString(DisplayPath(results_file_.parent_path() / "results_table.csv"));
    auto chosen = dialogs_.ChooseSaveFile(this, QStringLiteral("Export table"), {QStringLiteral("CSV files (*.csv)")},
                                          proposed);
    if (!chosen) return false;
    // Takes the lines in file order, whatever the table's sorting or selection. A cancelled dialog
    // returns false silently, while a failed write also shows a message.
    std::vector<const ResultsRow*> rows;
    for (const ResultsRow& row : rows_.rows) rows.push_back(&row);
    if (!WriteTextFile(*chosen, RowsCsv(rows_.names, rows))) {
        dialogs_.ShowMessage(this, windowTitle(), ToQString("Cannot write " + DisplayPath(*chosen) + "."));
        return false;
    }
    return true;
}

bool ResultsWindow::SaveImage() {
    // The proposed name carries the estimate now on the map, for example results_map_Vol.png.
    const QString proposed = ToQString(DisplayPath(results_file_.parent_path() /
                                                   ("results_map_" + std::string(kEstimateNames[map_->Estimate()]) + ".png")));
    auto chosen = dialogs_.ChooseSaveFile(this, QStringLiteral("Save image"), {QStringLiteral("PNG images (*.png)")},
                                          proposed);
    if (!chosen) return false;
    std::filesystem::path path(*chosen);
    // Any other extension is kept and .png added after it: "map" becomes "map.png", "map.jpg"
    // becomes "map.jpg.png", and "map.PNG" stays.
    if (QString::fromStdString(path.extension().string()).compare(QStringLiteral(".png"), Qt::CaseInsensitive) != 0) {
        path += ".png";
    }
    // A picture that stands on its own: what it shows, the unit, north, scale, the file and the date.
    const QString title = QStringLiteral("KUVO3 ") + map_->LegendTitle() + QStringLiteral(" of the plots");
    const QString footer = ToQString(DisplayPath(results_file_)) + QStringLiteral(" — ") +
                           QDate::currentDate().toString(Qt::ISODate);
    // Drawn anew at a fixed size, so the picture's dimensions do not depend on how large the
    // window is.
    const QImage image = map_->RenderForFile(QSize(1600, 1200), title, footer);
    if (!image.save(QFile::decodeName(QByteArray::fromStdString(path.string())), "PNG")) {
        dialogs_.ShowMessage(this, windowTitle(),
                             ToQString("Cannot write the image file " + DisplayPath(path) + "."));
        return false;
    }
    return true;
}

}  // namespace kuvo3::window
