/*
 * Drives a real results window over a three-line file and checks that table, map, legend and
 * exports tell the same story. The fixture writes the file, opens the window and waits for it to
 * appear; a test then acts through the window's accessors, or changes the files and calls Reload.
 * Two row numberings meet here: SortedModel and Table count displayed positions, whereas
 * SelectRow, SelectedRow and the map count the lines of the file from 0. FakeDialogs answers the
 * save dialogs through on_save and records the requests and messages.
 */
#include "app/window/results_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <cmath>

#include "app/window/map_geometry.h"
#include "maps/gdal_raster.h"
#include "app/window/results_map.h"
#include "fake_dialogs.h"
#include "support/temp_dir.h"

namespace kuvo3::window {
namespace {

using testing::FakeDialogs;

// Three plots: two side by side 100 m apart, one 100 m north of the first; the third line
// has no estimates, the second no N.
constexpr const char* kResults =
    "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
    "017,1000.00,2000.00,181.0,22.5,1754,19.0,22.4,\r\n"
    "003,1100.00,2000.00,99.5,1.0,,5.0,8.0,\r\n"
    "120,1000.00,2100.00,,,,,,\r\n";

// The order of the members matters: results_file is built from dir, and view comes last so that
// the window is destroyed before the model and the dialogs it was given.
class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The file has to exist before the window is made, because the tests expect its rows
        // without calling Reload first.
        kuvo3::testing::WriteFile(results_file, kResults);
        view = std::make_unique<ResultsWindow>(model, results_file, dialogs);
        view->show();
        // Several tests take pixels from the map's actual size or send it mouse events, so the
        // window must be on screen first. A failure here is fatal and keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The row is a position in the current sort order, not a line of the file; the column is the
    // model's own number, whatever order the header displays.
    QString Cell(int row, int column) const {
        return view->SortedModel().index(row, column).data().toString();
    }

    kuvo3::testing::TempDir dir;
    std::filesystem::path results_file = dir / "Regression_results.txt";
    TerrainModel model;
    FakeDialogs dialogs;
    std::unique_ptr<ResultsWindow> view;
};

TEST(FitToScreen, AWindowOpensWithinNineTenthsOfTheScreen) {
    const struct {
        QSize available;
        QSize expected;
    } cases[] = {
        {QSize(1920, 1080), QSize(1100, 640)},  // room enough
        {QSize(800, 500), QSize(720, 450)},     // 1600 x 1000 at a scale factor of 2
        {QSize(1200, 600), QSize(1080, 540)},
        {QSize(), QSize(1100, 640)},            // no screen known
    };
    // Each side is limited on its own: 1200 x 600 allows 1080 x 540, so both shrink, while nine
    // tenths of 1920 x 1080 is 1728 x 972 and leaves the wanted 1100 x 640 as it is.
    for (const auto& c : cases) EXPECT_EQ(FitToScreen(QSize(1100, 640), c.available), c.expected) << c.available.width();
}

TEST_F(ResultsWindowTest, TableHoldsARowPerLineWithTheFileTexts) {
    const QAbstractItemModel& table = view->SortedModel();
    ASSERT_EQ(table.rowCount(), 3);
    ASSERT_EQ(table.columnCount(), 8);
    // Each column with its unit.
    const char* names[] = {"Plot_ID", "X (m)", "Y (m)", "Vol (m3/ha)", "G (m2/ha)", "N (stems/ha)", "HGM (m)", "DGM (cm)"};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(table.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(names[c]));
    }
    // The cells keep the file's own texts, such as the leading zero of "017" and the last zero of
    // "22.5" beside "1.0"; parsing to numbers and back would lose some of them.
    const QStringList expected[] = {
        {"017", "1000.00", "2000.00", "181.0", "22.5", "1754", "19.0", "22.4"},
        {"003", "1100.00", "2000.00", "99.5", "1.0", "", "5.0", "8.0"},
        {"120", "1000.00", "2100.00", "", "", "", "", ""},
    };
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 8; ++c) EXPECT_EQ(Cell(r, c), expected[r][c]) << r << "," << c;
    }
    // Numbers and empty estimates are right-aligned.
    EXPECT_TRUE(table.index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_TRUE(table.index(1, 5).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    // Plot 120 has no estimates but does have coordinates, so it still counts as a plot on the
    // map.
    EXPECT_EQ(view->Summary().text(), QStringLiteral("3 lines, 3 plots on the map"));
}

TEST_F(ResultsWindowTest, FieldIdsTheRootKeepsStandBesideThePlotNumbers) {
    // Plot 3 and 17 came from a plots import that numbered text ids; 120 has no id.
    kuvo3::testing::WriteFile(dir / "plot_ids.csv", "plot,id\r\n3,PEPQ3\r\n17,\"A, 17\"\r\n");
    // The ids are matched by number, so "3" in this file finds the line "003"; the quotes around
    // "A, 17" keep its comma from splitting the id.
    view->Reload();
    const QAbstractItemModel& table = view->SortedModel();
    ASSERT_EQ(table.columnCount(), 9);
    EXPECT_EQ(table.headerData(8, Qt::Horizontal).toString(), QStringLiteral("Field id"));
    EXPECT_EQ(Cell(0, 8), QStringLiteral("A, 17"));
    EXPECT_EQ(Cell(1, 8), QStringLiteral("PEPQ3"));
    EXPECT_EQ(Cell(2, 8), QString());
    // The id column is added as model column 8 and only displayed in second place. That way
    // columns 0 to 7 keep their numbers for sorting and for Cell, and X merely shifts to visual
    // place 2.
    EXPECT_EQ(view->Table().horizontalHeader()->visualIndex(8), 1) << "shown beside the plot number";
    EXPECT_EQ(view->Table().horizontalHeader()->visualIndex(1), 2);
    // Without the file, no such column, and the columns in their own order again.
    std::filesystem::remove(dir / "plot_ids.csv");
    view->Reload();
    EXPECT_EQ(table.columnCount(), 8);
    // A header remembers moved sections, so the reload has to undo the move as well as drop the
    // column.
    EXPECT_EQ(view->Table().horizontalHeader()->visualIndex(1), 1);
}

TEST_F(ResultsWindowTest, ColumnsSortByNumberWithEmptyEstimatesFirst) {
    // As text "181.0" would come before "99.5".
    view->Table().sortByColumn(3, Qt::AscendingOrder);
    // The order is empty, 99.5, 181.0: a missing estimate sorts below every number in the column.
    EXPECT_EQ(Cell(0, 0), QStringLiteral("120"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("003"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("017"));
    view->Table().sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("120"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("017"));
    EXPECT_EQ(Cell(2, 0), QStringLiteral("003"));
}

TEST_F(ResultsWindowTest, PlotsStandAtTheirMapPositionsInPixels) {
    // The size is passed to each map call, so the expected pixels do not depend on how large the
    // window happened to open.
    const ResultsMap& map = view->Map();
    const QSize size(400, 300);
    // The plots' extent, 100 m square plus the margin, fills the height of the map area
    // (8 pixels of margin, the legend at the right) and is centred in it.
    const QRectF area = ResultsMap::MapArea(size);
    EXPECT_EQ(area, QRectF(8, 8, 400 - ResultsMap::kLegendWidth - 16, 284));
    // The margin is 20 m on each side, as a tenth of the 100 m between the plots would be less
    // than that.
    const double span = 100 + 2 * (kPlotRadius + 20);
    const double scale = area.height() / span;
    const QPointF centre = area.center();
    const struct {
        std::size_t row;
        double dx, dy;  // from the middle of the plots, in metres east and north
    } plots[] = {{0, -50, -50}, {1, 50, -50}, {2, -50, 50}};
    for (const auto& p : plots) {
        const auto pixel = map.PlotCentre(p.row, size);
        ASSERT_TRUE(pixel) << p.row;
        EXPECT_NEAR(pixel->x(), centre.x() + p.dx * scale, 1e-9) << p.row;
        // Subtracted, because pixel rows grow downwards while north is up.
        EXPECT_NEAR(pixel->y(), centre.y() - p.dy * scale, 1e-9) << p.row;
        EXPECT_EQ(map.PlotAt(*pixel, size), p.row);
    }
    // A circle has the plot's radius: just inside it is the plot, just outside nothing.
    const QPointF first = *map.PlotCentre(0, size);
    EXPECT_EQ(map.PlotAt(first + QPointF(kPlotRadius * scale - 0.5, 0), size), 0U);
    EXPECT_EQ(map.PlotAt(first + QPointF(kPlotRadius * scale + 0.5, 0), size), std::nullopt);
    // Row 3 is one past the last line; asking for it gives no value.
    EXPECT_FALSE(map.PlotCentre(3, size));
}

TEST_F(ResultsWindowTest, LegendSpansTheChosenEstimate) {
    const struct {
        int index;
        const char* title;
        std::optional<std::pair<double, double>> range;
        const char* top;
        const char* bottom;
    } cases[] = {
        {0, "Vol (m3/ha)", std::pair{99.5, 181.0}, "181.0", "99.5"},
        {1, "G (m2/ha)", std::pair{1.0, 22.5}, "22.5", "1.0"},
        {2, "N (stems/ha)", std::pair{1754.0, 1754.0}, "1754", "1754"},
        {4, "DGM (cm)", std::pair{8.0, 22.4}, "22.4", "8.0"},
    };
    // The choice box alone drives the map: setting its index must change the estimate, the title,
    // the range and the labels together. Empty estimates are left out of the range, so N, with a
    // single value in the file, has 1754 at both ends. The labels keep each column's decimals,
    // hence "1754" but "181.0".
    for (const auto& c : cases) {
        view->EstimateChoice().setCurrentIndex(c.index);
        const ResultsMap& map = view->Map();
        EXPECT_EQ(map.Estimate(), static_cast<std::size_t>(c.index));
        EXPECT_EQ(map.LegendTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(map.LegendRange(), c.range) << c.title;
        EXPECT_EQ(map.LegendLabels().first, QString::fromUtf8(c.top)) << c.title;
        EXPECT_EQ(map.LegendLabels().second, QString::fromUtf8(c.bottom)) << c.title;
    }
    // The fill of a plot follows the chosen estimate: the largest Vol is the ramp's top.
    view->EstimateChoice().setCurrentIndex(0);
    const QImage image = view->Map().Render(QSize(400, 300));
    const QPointF largest = *view->Map().PlotCentre(0, QSize(400, 300));
    // Plot 0 holds 181.0, the upper end of the range 99.5 to 181.0, so its colour equals that of 1
    // on a ramp from 0 to 1.
    EXPECT_EQ(QColor(image.pixel(largest.toPoint())), RampColour(1, 0, 1));
    const QPointF smallest = *view->Map().PlotCentre(1, QSize(400, 300));
    EXPECT_EQ(QColor(image.pixel(smallest.toPoint())), RampColour(0, 0, 1));
}

TEST_F(ResultsWindowTest, HoverShowsThePlotsLineWithColumnNamesAndUnits) {
    const ResultsMap& map = view->Map();
    // HoverText takes no size, so the pixel has to be worked out for the size the map has now.
    const auto pixel = map.PlotCentre(1, map.size());
    ASSERT_TRUE(pixel);
    EXPECT_EQ(map.HoverText(*pixel), QStringLiteral("Plot_ID: 003\nX: 1100.00 m\nY: 2000.00 m\nVol: 99.5 m3/ha\n"
                                                    "G: 1.0 m2/ha\nN: (empty)\nHGM: 5.0 m\nDGM: 8.0 cm"));
    // This point lies in the 8 pixel margin around the map area, where no plot can be.
    EXPECT_EQ(map.HoverText(QPointF(1, 1)), QString());
}

TEST_F(ResultsWindowTest, SeveralRowsAreCopiedAndTheTableExportedAsCsv) {
    // selectRow replaces the selection, whereas the Select flag below adds to it, which leaves
    // rows 0 and 2 selected with a gap between them. The copied text must skip plot 003.
    view->Table().selectRow(0);
    view->Table().selectionModel()->select(view->SortedModel().index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(view->SelectedCsv(), "Plot_ID,X,Y,Vol,G,N,HGM,DGM\n017,1000.00,2000.00,181.0,22.5,1754,19.0,22.4\n"
                                   "120,1000.00,2100.00,,,,,\n");
    view->CopySelected();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), view->SelectedCsv());

    const auto exported = dir / "table.csv";
    // The name offered by the fake dialog is where the table goes. Two rows are still selected,
    // yet the export holds all three.
    dialogs.on_save = [&] { return std::optional<std::string>(exported.string()); };
    ASSERT_TRUE(view->ExportTable());
    EXPECT_EQ(kuvo3::testing::ReadFile(exported),
              "Plot_ID,X,Y,Vol,G,N,HGM,DGM\n017,1000.00,2000.00,181.0,22.5,1754,19.0,22.4\n"
              "003,1100.00,2000.00,99.5,1.0,,5.0,8.0\n120,1000.00,2100.00,,,,,\n");
}

TEST_F(ResultsWindowTest, NegativeEstimatesLieOutsideTheRampInAColourOfTheirOwn) {
    kuvo3::testing::WriteFile(results_file, "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
                                            "001,1000.00,2000.00,181.0,22.5,-558,19.0,22.4,\r\n"
                                            "002,1100.00,2000.00,99.5,1.0,2874,5.0,8.0,\r\n"
                                            "003,1000.00,2100.00,99.5,1.0,1200,5.0,8.0,\r\n");
    view->Reload();
    // Index 2 is N, the one column here with a negative value, -558.
    view->EstimateChoice().setCurrentIndex(2);
    const ResultsMap& map = view->Map();
    // Counting -558 in would stretch the ramp downwards, and the plot with 1200 would no longer
    // have its lowest colour, as checked below.
    EXPECT_EQ(map.LegendRange(), (std::pair{1200.0, 2874.0})) << "the ramp spans the values of 0 and more";
    EXPECT_EQ(map.NegativeCount(), 1U);
    const QImage image = map.Render(QSize(400, 300));
    EXPECT_EQ(QColor(image.pixel(map.PlotCentre(0, QSize(400, 300))->toPoint())), ResultsMap::NegativeColour());
    EXPECT_EQ(QColor(image.pixel(map.PlotCentre(2, QSize(400, 300))->toPoint())), RampColour(0, 0, 1));
    // The table marks the cell.
    const QModelIndex negative = view->TableModel().index(0, 5);
    EXPECT_EQ(negative.data(Qt::ForegroundRole).value<QBrush>().color(), ResultsMap::NegativeColour());
    // A cell with a usual value gives no colour at all, which leaves the choice to the view's own
    // style.
    EXPECT_FALSE(view->TableModel().index(1, 5).data(Qt::ForegroundRole).isValid());
}

TEST_F(ResultsWindowTest, SelectionIsSharedByTableAndMap) {
    view->Table().sortByColumn(3, Qt::DescendingOrder);
    // Selecting through the window must reach both sides: the map takes the line number, and the
    // table takes the position where that line is displayed.
    view->SelectRow(1);
    EXPECT_EQ(view->SelectedRow(), 1U);
    EXPECT_EQ(view->Map().Selected(), 1U);
    EXPECT_EQ(view->Table().selectionModel()->selectedRows().front().row(), 1) << "99.5 is second from the top";

    // A click on the plot of line 2 selects its table row.
    ResultsMap& map = view->Map();
    const auto pixel = map.PlotCentre(2, map.size());
    ASSERT_TRUE(pixel);
    // The click takes whole pixels, so the centre is rounded; that moves it by less than a pixel
    // and it still hits the circle. A press and release without a move between them selects, while
    // a drag pans.
    QTest::mouseClick(&map, Qt::LeftButton, Qt::NoModifier, pixel->toPoint());
    EXPECT_EQ(view->SelectedRow(), 2U);
    EXPECT_EQ(map.Selected(), 2U);
    // The table reports a displayed position, so the plot is recognised by its number in that row
    // rather than by the position.
    EXPECT_EQ(Cell(view->Table().selectionModel()->selectedRows().front().row(), 0), QStringLiteral("120"));
}

TEST_F(ResultsWindowTest, SaveImageWritesTheMapAsPng) {
    // With on_save not set, the fake dialog answers as if the user had cancelled: nothing is
    // saved, but the request is recorded and shows what was suggested.
    EXPECT_FALSE(view->SaveImage()) << "cancelled";
    ASSERT_EQ(dialogs.save_requests.size(), 1U);
    // The suggested name carries the chosen estimate, Vol at first, and its folder is that of the
    // results file.
    EXPECT_EQ(dialogs.save_requests[0].start, QString::fromStdString((dir / "results_map_Vol.png").string()));
    EXPECT_EQ(dialogs.save_requests[0].name_filters, QStringList{QStringLiteral("PNG images (*.png)")});

    // The name is given without an extension; the picture is then expected in map.png, so the
    // window has to add it.
    dialogs.on_save = [this] { return std::optional<std::string>((dir / "map").string()); };
    ASSERT_TRUE(view->SaveImage());
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString((dir / "map.png").string()), "PNG"));
    // A picture of its own size, whatever the pane's: the map with its title and footer.
    EXPECT_EQ(saved.size(), QSize(1600, 1200));
    const QImage bare = view->Map().RenderForFile(QSize(1600, 1200), QString(), QString());
    const QImage titled = view->Map().RenderForFile(QSize(1600, 1200), QStringLiteral("KUVO3 Vol (m3/ha) of the plots"),
                                                    QStringLiteral("Regression_results.txt — 2026-12-17"));
    EXPECT_NE(bare, titled) << "the title and the footer are drawn";

    // The folder does not exist, so writing fails. The single message counted below also shows
    // that neither the cancelled save nor the successful one reported anything.
    dialogs.on_save = [this] { return std::optional<std::string>((dir / "no" / "such" / "map.png").string()); };
    EXPECT_FALSE(view->SaveImage());
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Cannot write the image file ")));
}

TEST_F(ResultsWindowTest, TheWheelZoomsAboutThePointerDraggingPansAndHomeFitsAll) {
    ResultsMap& map = view->Map();
    const QSize size = map.size();
    const QPointF first = *map.PlotCentre(0, size);
    const QPointF second = *map.PlotCentre(1, size);
    const double spacing = second.x() - first.x();
    // Twice closer about the first plot: it stays put, the second moves twice as far away.
    map.ZoomAt(first, 2.0);
    // Pixels are compared with a tolerance, because the zoom goes through map units and back in
    // floating point.
    EXPECT_NEAR(map.PlotCentre(0, size)->x(), first.x(), 1e-6);
    EXPECT_NEAR(map.PlotCentre(0, size)->y(), first.y(), 1e-6);
    EXPECT_NEAR(map.PlotCentre(1, size)->x() - map.PlotCentre(0, size)->x(), 2 * spacing, 1e-6);
    // A drag of 30 pixels to the right moves every plot 30 pixels to the right; no selection.
    QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Two moves of 15 pixels each, so the pan must add up the steps. Measuring each one from the
    // press point and adding them would give 15 + 30 = 45 instead of 30.
    QTest::mouseMove(&map, QPoint(115, 100));
    QTest::mouseMove(&map, QPoint(130, 100));
    QTest::mouseRelease(&map, Qt::LeftButton, Qt::NoModifier, QPoint(130, 100));
    EXPECT_NEAR(map.PlotCentre(0, size)->x(), first.x() + 30, 1e-6);
    // The release ends a drag here and must not be taken for a click on a plot.
    EXPECT_FALSE(map.Selected());
    // Home shows every plot again.
    map.setFocus();
    QTest::keyClick(&map, Qt::Key_Home);
    // Home has to undo both changes, the doubled zoom and the 30 pixel pan; resetting the zoom
    // alone would leave the first plot off its old place.
    EXPECT_EQ(map.Zoom(), 1.0);
    EXPECT_NEAR(map.PlotCentre(0, size)->x(), first.x(), 1e-6);
}

TEST_F(ResultsWindowTest, TheLayersOfAMapRunLieUnderThePlotsChosenInAList) {
    // A 10 x 10 raster of 20 m cells, west 900, north 2200, values 0 to 99; one nodata cell.
    const auto maps = dir / "maps";
    std::filesystem::create_directories(maps);
    {
        // The six numbers are GDAL's geotransform: west edge, cell width, no rotation, north edge,
        // no rotation, and a negative cell height because rows run southwards. Ten rows of 20 m
        // from 2200 put the south edge at 2000.
        auto tif = GdalDataset::CreateFloat32GeoTiff(maps / "Vol.tif", 10, 10, {900, 20, 0, 2200, 0, -20}, std::nullopt);
        ASSERT_TRUE(tif.ok()) << tif.error();
        std::vector<float> values(100);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
        // Cell 99 is row 9, column 9, the south-east corner. Without it the largest value is 98,
        // and that corner of the image must be transparent.
        values[99] = NAN;
        // WriteRows and Close return an error if there is one, so false means success.
        ASSERT_FALSE(tif->WriteRows(0, 10, values.data()));
        // GDAL may hold written data back until the dataset is closed, so this comes before the
        // window reads the file.
        ASSERT_FALSE(tif->Close());
    }
    kuvo3::testing::WriteFile(maps / "broken.tif", "not a raster");
    kuvo3::testing::WriteFile(maps / "map_summary.csv", "layer,unit\n");
    view->SetMapsFolder(maps);
    QComboBox& choice = view->BackgroundChoice();
    // The entries are one for no background and one for each .tif file. The broken raster is
    // listed too, since its content only matters once it is chosen; the .csv file is left out.
    ASSERT_EQ(choice.count(), 3);
    EXPECT_EQ(choice.itemText(1), QStringLiteral("Vol.tif"));
    EXPECT_EQ(choice.itemText(2), QStringLiteral("broken.tif"));

    const QSize size(400, 300);
    const QImage before = view->Map().Render(size);
    choice.setCurrentIndex(1);
    const auto& layer = view->Map().Background();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->min, 0.0);
    EXPECT_EQ(layer->max, 98.0);
    EXPECT_EQ(layer->extent.x_min, 900.0);
    EXPECT_EQ(layer->extent.y_min, 2000.0);
    EXPECT_EQ(layer->image.pixelColor(9, 9).alpha(), 0) << "nodata is see-through";
    // Cell 0 is the north-west corner with the value 0, the low end of the range 0 to 98. The
    // image therefore has its first row in the north, like the raster.
    EXPECT_EQ(layer->image.pixelColor(0, 0), RampColour(0, 0, 98));
    EXPECT_TRUE(view->Summary().text().contains(QStringLiteral("background Vol from 0 to 98")));
    // Between the plots, inside the raster, the map now shows the layer.
    const auto transform = view->Map().Transform(size);
    ASSERT_TRUE(transform);
    // The point is about 71 m from each of the three plots, and in the raster it falls in column
    // 7, row 7, whose value is 77. A change of this pixel comes from the layer.
    const QPoint inside = transform->ToPixel(1050, 2050).toPoint();
    EXPECT_NE(view->Map().Render(size).pixel(inside), before.pixel(inside));

    choice.setCurrentIndex(2);
    // A layer that cannot be read clears the one shown before. Keeping Vol would leave a picture
    // that does not match the entry chosen in the list.
    EXPECT_FALSE(view->Map().Background());
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("broken.tif"))) << dialogs.messages[0].text.toStdString();
    choice.setCurrentIndex(0);
    EXPECT_FALSE(view->Map().Background());
}

TEST_F(ResultsWindowTest, ReloadReadsTheFileAgainAndTellsWhenItIsGone) {
    kuvo3::testing::WriteFile(results_file, "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n001,5.00,6.00,1.0,2.0,3,4.0,5.0,\r\n");
    view->Reload();
    EXPECT_EQ(view->SortedModel().rowCount(), 1);
    std::filesystem::remove(results_file);
    view->Reload();
    // A failed reload empties the table instead of keeping the old row, and the summary line names
    // the file, so the user does not take stale results for current ones.
    EXPECT_EQ(view->SortedModel().rowCount(), 0);
    EXPECT_TRUE(view->Summary().text().contains(QStringLiteral("Regression_results.txt")));
    EXPECT_FALSE(view->Map().Transform(QSize(400, 300))) << "no plots and no terrain: nothing to draw";
}

// Uses the map widget alone, without a window or a results file, so the terrain is the only thing
// that can give it an extent.
TEST(ResultsMapTest, WithoutPlotsTheTerrainModelIsShown) {
    TerrainModel model;
    // Columns are centred on 100 to 130 with 10 m cells, so x starts half a cell earlier, at 95.
    // Rows end at 200 and 210, and the first reaches down to 190.
    model.header = {4, 2, 100, 200, 10, -9999, "t.bin"};
    model.grid = {4, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    ResultsMap map;
    map.SetTerrain(model);
    const auto transform = map.Transform(QSize(400, 300));
    ASSERT_TRUE(transform);
    // The model spans x 95 to 135 and y 190 to 210: its north-west corner is the map area's
    // left edge, centred vertically.
    const QRectF area = ResultsMap::MapArea(QSize(400, 300));
    const QPointF corner = transform->ToPixel(95, 210);
    EXPECT_NEAR(corner.x(), area.left(), 1e-9);
    // The model is 20 m high, so its north edge lies 10 m above the middle of the area, turned
    // into pixels by the scale.
    EXPECT_NEAR(corner.y(), area.center().y() - 10 * transform->PixelsPerUnit(), 1e-9);
}

}  // namespace
}  // namespace kuvo3::window
