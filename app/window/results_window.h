#pragma once

#include <QSize>
#include <QWidget>
#include <cstddef>
#include <filesystem>
#include <map>
#include <vector>
#include <optional>
#include <string>

#include "app/window/dialogs.h"
#include "app/window/results_rows.h"
#include "terrain/zmodel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QStandardItemModel;
class QTableView;

namespace kuvo3::window {

class ResultsMap;

// The item data role that holds a table row's line number in the results file (0 = the
// first plot line); the sort role holds each cell's number.
inline constexpr int kResultsRowRole = Qt::UserRole + 1;
inline constexpr int kResultsSortRole = Qt::UserRole;

// The results view: a separate window with the results file as a table and as a map.
// The table has a row per line and sortable columns; the map shows the plots over the
// terrain model, filled by the estimate chosen in the combo box. Selecting a row
// highlights its plot and the reverse. "Save image…" writes the map as a PNG file.
// The size a window opens at: `wanted`, made smaller where it would not fit in nine
// tenths of the screen's available area (the screen's own pixels, at any scale factor).
QSize FitToScreen(QSize wanted, QSize available);

class ResultsWindow final : public QWidget {
public:
    // `model` and `dialogs` must outlive the window.
    ResultsWindow(const TerrainModel& model, std::filesystem::path results_file, Dialogs& dialogs,
                  QWidget* parent = nullptr);

    // Reads the results file and the terrain model again.
    void Reload();
    // Shows another results file.
    void SetFile(std::filesystem::path results_file);
    const std::filesystem::path& File() const { return results_file_; }
    // Why plots were left without estimates, by plot number (the messages of the run that
    // wrote the file); a row with an empty estimate shows its plot's reason in a last
    // column "Reason", which is there only when some row has one.
    void SetReasons(std::map<double, std::string> reasons);
    // The folder of the maps of --map: its layers are offered as backgrounds of the map.
    void SetMapsFolder(const std::filesystem::path& maps_dir);
    QComboBox& BackgroundChoice() const { return *background_; }
    // Asks for a file name and writes the map as PNG; false when nothing was written.
    bool SaveImage();
    // Asks for a file name and writes the whole table as CSV; false when nothing was written.
    bool ExportTable();
    // The selected rows as CSV text (with the header), in table order; Ctrl+C copies it.
    std::string SelectedCsv() const;
    void CopySelected() const;

    const ResultsRows& Rows() const { return rows_; }
    QTableView& Table() const { return *table_; }
    QStandardItemModel& TableModel() const { return *items_; }
    QSortFilterProxyModel& SortedModel() const { return *sorted_; }
    ResultsMap& Map() const { return *map_; }
    QComboBox& EstimateChoice() const { return *estimate_; }
    QLabel& Summary() const { return *summary_; }

    // The line number (0 = first plot line) of the table row selected first, if any
    // (several rows may be selected; the map rings this one).
    std::optional<std::size_t> SelectedRow() const;
    // Selects the table row of line `row` and shows it.
    void SelectRow(std::size_t row);

private:
    void FillTable();
    int TableWidth() const;

    const TerrainModel& model_;
    std::filesystem::path results_file_;
    Dialogs& dialogs_;
    ResultsRows rows_;
    std::map<double, std::string> reasons_;

    QTableView* table_ = nullptr;
    QStandardItemModel* items_ = nullptr;
    QSortFilterProxyModel* sorted_ = nullptr;
    ResultsMap* map_ = nullptr;
    QComboBox* estimate_ = nullptr;
    QComboBox* background_ = nullptr;
    std::vector<std::filesystem::path> layer_files_;
    QPushButton* save_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* summary_ = nullptr;
    QSplitter* splitter_ = nullptr;
};

}  // namespace kuvo3::window
