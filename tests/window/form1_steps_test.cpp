// The window's three steps chosen from its File menu, as a user does, on real files: a flat
// terrain model, the plot location file of the two worked plots and their pulse tiles.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/window/form1.h"
#include "app/window/messages_pane.h"
#include "app/window/results_window.h"
#include "common/output_lock.h"
#include "fake_dialogs.h"
#include "support/raster_writer.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"
#include "support/worked_plots.h"

namespace kuvo3::window {
namespace {

using kuvo3::testing::ReadFile;
using kuvo3::testing::WriteFile;
using testing::FakeDialogs;
namespace worked = kuvo3::testing::worked_plots;

// Tests compare the whole results file with this line plus the expected rows, so a changed space
// or line end fails them. The worked field strings must bring their own line end, because the next
// row is appended straight after them.
constexpr const char* kResultsHeader = "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n";
// The terrain cells hold 100 m, raised by 0.18 when loaded.
constexpr const char* kHeights = "1,2514050.0,6855050.0,100.18\r\n2,2514150.0,6855050.0,100.18\r\n";

// Every test gets its own root folder, dialogs and window, so no file, loaded model or logged
// message passes from one test to the next. Only the input files are prepared here; a test that
// needs the terrain has to choose Step 1 itself before Step 2 or 3.
class Form1StepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flat terrain of the worked plots: 30 x 20 cells of 10 m holding 100 m.
        const TerrainModel flat = worked::FlatTerrain();
        // FlatTerrain lends only its cell count here, 30 x 20 = 600. The values written are plain
        // 100, because the 0.18 is added on loading; writing 100.18 would count it twice and give
        // 100.36.
        const std::vector<float> cells(flat.grid.cells.size(), 100.0F);
        WriteFile(root.path() / "dtm/flat.bin", kuvo3::testing::RasterBytes(cells));
        // Columns come first, then rows. 30 columns of 10 m from x 2514000 reach 2514300, so plot
        // 3 of the later tests, at 2514250, still stands on terrain and lacks nothing but its
        // tile.
        WriteFile(header, "30\r\n20\r\n2514000\r\n6855000\r\n10\r\n-9999\r\nflat.bin\r\n");
        WriteFile(root.path() / "data/kuvo3_alat.txt", "1,2514050.0,6855050.0\r\n2,2514150.0,6855050.0\r\n");
        const auto tiles = root.path() / "data/als2004/repros/bin";
        WriteFile(tiles / worked::kPlot1TileName, kuvo3::testing::TileBytes(worked::Plot1Tile()));
        WriteFile(tiles / worked::kPlot2TileName, kuvo3::testing::TileBytes(worked::Plot2Tile()));

        // Answers every file request with the terrain header until a test puts another function
        // here. A test that needs another file must therefore run Step 1 first and replace the
        // answer afterwards.
        dialogs.on_choose = [this] { return std::optional<std::string>(header.string()); };
        form.show();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // Chooses the command with `caption` from the File menu.
    void Choose(const char* caption) {
        // Matches the full caption and triggers the first hit. The step runs inside trigger(), so
        // it has ended by the time Choose returns and the caller can read files and status at
        // once. Anything meant to happen during the step has to be set up before the call.
        for (QAction* command : form.FileMenu().actions()) {
            if (command->text() == QString::fromUtf8(caption)) {
                command->trigger();
                return;
            }
        }
        // This failure is not fatal: the test goes on, and later expectations may fail as a result
        // of the command that was not found.
        ADD_FAILURE() << "the File menu has no command " << caption;
    }

    std::string Heights() const { return ReadFile(root.path() / "data/kuvo3_alat_heights.txt"); }
    std::string Results() const { return ReadFile(root.path() / "data/Regression_results.txt"); }
    // Kept apart from Results() so that a file never written can be told from one written empty.
    bool ResultsExist() const { return std::filesystem::exists(root.path() / "data/Regression_results.txt"); }
    QString Status() const { return form.StatusLabel().text(); }

    // The order of these members matters. The header path and the window are both built from root,
    // and the window also takes dialogs, so those must be constructed first. Destruction runs
    // backwards, which removes the window before the dialogs and the folder it uses.
    kuvo3::testing::TempDir root;
    std::filesystem::path header = root.path() / "dtm/flat.hdr";
    FakeDialogs dialogs;
    Form1 form{root.path(), dialogs};
};

TEST_F(Form1StepsTest, EachCommandRunsItsOwnStepOnTheLoadedModel) {
    Choose("Step 1. Read DTM");
    ASSERT_TRUE(form.Model().loaded());
    EXPECT_EQ(Status(), QStringLiteral(" DEM read succesfully"));

    Choose("Step 2. Get Elevations for Plots");
    // Compares the complete file, so the order of the plots, the number format and the line ends
    // are checked along with the heights.
    EXPECT_EQ(Heights(), kHeights);
    // Has to be checked before Step 3 is chosen, since that step creates this very file.
    EXPECT_FALSE(ResultsExist()) << "Step 2 writes no results";
    EXPECT_TRUE(form.PlotRecords().empty()) << "Step 2 gathers no pulses";
    EXPECT_EQ(Status(), QStringLiteral(" DEM read succesfully")) << "Step 2 sets no status text";

    // Clears away what Step 2 wrote. Otherwise the later check that Step 3 writes no heights would
    // find the old file and fail.
    std::filesystem::remove(root.path() / "data/kuvo3_alat_heights.txt");
    Choose("Step3. Read Plot locations and estimate");
    EXPECT_EQ(Results(), std::string(kResultsHeader) + "001,2514050.00,6855050.00," + worked::kPlot1Fields +
                             "002,2514150.00,6855050.00," + worked::kPlot2Fields);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "data/kuvo3_alat_heights.txt")) << "Step 3 writes no heights";
    EXPECT_EQ(Status(), QStringLiteral("2 Ground normalized heights computed!; DONE ESTIMATION!"));
    EXPECT_EQ(form.PlotRecords().size(), 2U);
    // The text after << is evaluated only when the expectation fails, that is when a message
    // exists, so front() is not called on an empty list.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text.toStdString();
    EXPECT_EQ(dialogs.file_requests.size(), 1U) << "only Step 1 asks for a file";
    EXPECT_FALSE(form.StepRunning());
}

// Each plot should give the event loop one turn, with the label already naming that plot. The
// yields can only be seen from inside the step, so a timer does the counting while Choose is still
// running.
TEST_F(Form1StepsTest, StepThreeYieldsOncePerPlotShowingThatPlot) {
    Choose("Step 1. Read DTM");
    ASSERT_TRUE(form.Model().loaded());

    // A timer due at every turn of the event loop: it fires once at each yield of the step
    // and notes what the status label shows there.
    std::map<std::string, int> shown_at_yields;
    // A zero interval makes the timer due whenever events are processed. It is started after Step
    // 1, so that the yields of loading the terrain are not counted.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &form, [&] { ++shown_at_yields[Status().toStdString()]; });
    watcher.start(0);
    Choose("Step3. Read Plot locations and estimate");
    watcher.stop();

    // Comparing whole maps catches every deviation: a skipped yield drops an entry, a second yield
    // for a plot raises its count to 2, and a yield under any other text adds a third key.
    const std::map<std::string, int> expected = {
        {"1 Normalizing lidar heights to DTM...", 1},
        {"2 Normalizing lidar heights to DTM...", 1},
    };
    EXPECT_EQ(shown_at_yields, expected);
    EXPECT_EQ(Results(), std::string(kResultsHeader) + "001,2514050.00,6855050.00," + worked::kPlot1Fields +
                             "002,2514150.00,6855050.00," + worked::kPlot2Fields);
}

// Plot 1's number is given plot 2's position on purpose. If records were carried over by number,
// the pulses of both places would mix under one key and the estimates would differ from plot 2's.
TEST_F(Form1StepsTest, AStepThreeRunAfterAnotherStartsAfresh) {
    Choose("Step 1. Read DTM");
    Choose("Step3. Read Plot locations and estimate");
    // The second run reads plot 2 alone, under plot 1's number.
    WriteFile(root.path() / "data/kuvo3_alat.txt", "1,2514150.0,6855050.0\r\n");
    Choose("Step3. Read Plot locations and estimate");
    // A single row shows that the file is written anew and not appended to. Appending would leave
    // the two rows of the first run in front.
    EXPECT_EQ(Results(), std::string(kResultsHeader) + "001,2514150.00,6855050.00," + worked::kPlot2Fields);
    // The first run left records for plots 1 and 2, so a size of 1 also shows that the record of
    // the old plot 2 is gone.
    ASSERT_EQ(form.PlotRecords().size(), 1U);
    EXPECT_EQ(form.PlotRecords().begin()->second.pulse_count, 18) << "nothing of the first run's plot 1 is kept";
    EXPECT_EQ(Status(), QStringLiteral("1 Ground normalized heights computed!; DONE ESTIMATION!"));
}

TEST_F(Form1StepsTest, APlotWithoutItsTileIsReportedAndTheRunGoesOn) {
    Choose("Step 1. Read DTM");
    // Plot 3 lies in tile 002_000, which does not exist.
    WriteFile(root.path() / "data/kuvo3_alat.txt",
              "1,2514050.0,6855050.0\r\n3,2514250.0,6855050.0\r\n2,2514150.0,6855050.0\r\n");
    Choose("Step3. Read Plot locations and estimate");
    // Rows keep the order of the plot file (1, 3, 2) and are not sorted by number. The plot
    // without a tile keeps its number and position and has empty estimates, and the plot after it
    // is still worked out.
    EXPECT_EQ(Results(), std::string(kResultsHeader) + "001,2514050.00,6855050.00," + worked::kPlot1Fields +
                             "003,2514250.00,6855050.00,,,,,,\r\n" + "002,2514150.00,6855050.00," +
                             worked::kPlot2Fields);
    ASSERT_EQ(dialogs.messages.size(), 1U);
    const std::string message = dialogs.messages[0].text.toStdString();
    EXPECT_NE(message.find("002_000.bin"), std::string::npos) << message;
    EXPECT_NE(message.find("Plot 3"), std::string::npos) << message;
    // The figure counts the plots whose heights were computed, not the lines read: three lines
    // with one tile absent give 2.
    EXPECT_EQ(Status(), QStringLiteral("2 Ground normalized heights computed!; DONE ESTIMATION!"));
}

TEST_F(Form1StepsTest, ARunWithAMissingTileNeedsAHandfulOfBoxesAndTheMessagesPaneKeepsEveryMessage) {
    // 40 plots on a tile that does not exist between the two worked plots; the user ticks
    // the check box the first time it is offered.
    std::string plots = "1,2514050.0,6855050.0\r\n";
    for (int plot = 3; plot < 43; ++plot) plots += std::to_string(plot) + ",2514250.0,6855050.0\r\n";
    plots += "2,2514150.0,6855050.0\r\n";
    WriteFile(root.path() / "data/kuvo3_alat.txt", plots);
    // Ticks the box wherever one is offered. The first message carries no check box, so the hiding
    // can begin only after the second.
    dialogs.tick = [](const QString&) { return true; };
    Choose("Step 1. Read DTM");
    Choose("Step3. Read Plot locations and estimate");

    // The first box, the second with its check box, and the summary at the end.
    ASSERT_EQ(dialogs.messages.size(), 3U);
    EXPECT_TRUE(dialogs.messages[0].check_box.isEmpty());
    EXPECT_FALSE(dialogs.messages[1].check_box.isEmpty());
    // 40 messages less the two shown in boxes leaves 38 hidden ones for the summary.
    EXPECT_TRUE(dialogs.messages[2].text.startsWith(QStringLiteral("38 messages were not shown in this step:\n38 x messages like")))
        << dialogs.messages[2].text.toStdString();

    // The log holds all 40, with their step and plot, the hidden ones marked, one kind.
    const auto& entries = form.Log().Entries();
    // The summary box is not logged as an entry: three boxes appeared, yet the log holds just the
    // 40 plot messages.
    ASSERT_EQ(entries.size(), 40U);
    EXPECT_EQ(entries[0].step, "Step 3");
    EXPECT_EQ(entries[0].plot, 2U);   // the second line of the file
    EXPECT_EQ(entries[39].plot, 41U);
    EXPECT_TRUE(entries[1].shown);
    // The tick was given in the second box, so that message still counts as shown and the third is
    // the first hidden one.
    EXPECT_FALSE(entries[2].shown);
    EXPECT_NE(entries[39].text.find("Plot 42"), std::string::npos) << entries[39].text;
    // The texts differ in their plot numbers and still fall into one kind, so the grouping cannot
    // depend on the complete text.
    ASSERT_EQ(form.Log().Kinds().size(), 1U);
    EXPECT_EQ(form.Log().Kinds()[0].count, 40U);

    // View > Messages shows them; Save… writes them (all rows when none is selected).
    form.MessagesCommand().trigger();
    ASSERT_TRUE(form.Messages().isVisible());
    EXPECT_EQ(form.Messages().Table().rowCount(), 40);
    EXPECT_TRUE(form.Messages().Summary().text().startsWith(QStringLiteral("40 messages of 1 kinds\n40 x ")));
    const auto saved = root.path() / "messages.txt";
    dialogs.on_save = [&] { return std::optional<std::string>(saved.string()); };
    form.Messages().SaveAs();
    const std::string text = ReadFile(saved);
    // 40 message lines, one blank line and one line for the single kind make 42 line ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 40 + 2) << text;
    EXPECT_NE(text.find("\tStep 3\t41\t"), std::string::npos);
    EXPECT_NE(text.find("\t(not shown)\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n40 x Cannot read"), std::string::npos) << text;
    // A selected row alone.
    form.Messages().Table().selectRow(5);
    // Table rows follow the log's order, so row 5 must give exactly the line of entry 5, with one
    // line end added.
    EXPECT_EQ(form.Messages().SelectedText().toStdString(), LoggedMessageLine(entries[5]) + "\n");
}

TEST_F(Form1StepsTest, TheResultsViewGivesTheReasonOfAnEmptyRowAndOpensOtherResultsFiles) {
    Choose("Step 1. Read DTM");
    WriteFile(root.path() / "data/kuvo3_alat.txt",
              "1,2514050.0,6855050.0\r\n3,2514250.0,6855050.0\r\n2,2514150.0,6855050.0\r\n");
    Choose("Step3. Read Plot locations and estimate");
    ASSERT_EQ(dialogs.messages.size(), 1U);
    form.ResultsCommand().trigger();
    ResultsWindow* view = form.Results();
    ASSERT_NE(view, nullptr);
    const QStandardItemModel& table = view->TableModel();
    // The eight columns of the results file and one more, Reason, which the view adds from the
    // run.
    ASSERT_EQ(table.columnCount(), 9);
    EXPECT_EQ(table.headerData(8, Qt::Horizontal).toString(), QStringLiteral("Reason"));
    // Model rows follow the plot file, so row 1 is plot 3. Its reason must be the very text the
    // user saw in the message box.
    EXPECT_EQ(table.index(1, 8).data().toString(), dialogs.messages[0].text) << "plot 3, its tile missing";
    EXPECT_EQ(table.index(0, 8).data().toString(), QString()) << "plot 1 has its estimates";
    // The run's summary in the status tooltip.
    EXPECT_EQ(form.LastRunSummary(), "Step 3: 3 plots, 1 with empty estimates, 1 message — View > Messages");
    EXPECT_TRUE(form.StatusLabel().toolTip().endsWith(QString::fromStdString(form.LastRunSummary())));

    // File > Open results… shows another file in the same view, without the run's reasons.
    const auto other = root.path() / "other.txt";
    WriteFile(other, "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n009,2514050.00,6855050.00,,,,,,\r\n");
    dialogs.on_choose = [&] { return std::optional<std::string>(other.string()); };
    form.OpenResultsCommand().trigger();
    EXPECT_EQ(form.Results(), view);
    EXPECT_EQ(view->File(), other);
    EXPECT_EQ(view->TableModel().rowCount(), 1);
    // The plot in this file has empty estimates too, so the Reason column is absent because the
    // file belongs to no run of this window, and not because there would be nothing to explain.
    EXPECT_EQ(view->TableModel().columnCount(), 8);
    EXPECT_TRUE(view->windowTitle().endsWith(QStringLiteral("other.txt")));
}

TEST_F(Form1StepsTest, StepThreeRefusesAResultsFileThatAnotherRunIsWriting) {
    Choose("Step 1. Read DTM");
    // Recognisable old content, so that emptying or rewriting the file before the refusal would
    // show up in the last check.
    WriteFile(root.path() / "data/Regression_results.txt", "earlier\r\n");
    // Another run (a batch command, another window) holds the results file.
    auto other = OutputLock::TakeFile(root.path() / "data/Regression_results.txt", "the results file");
    // The lock lives as long as this variable, which is to the end of the test and so throughout
    // Step 3.
    ASSERT_TRUE(other.ok()) << other.error();
    Choose("Step3. Read Plot locations and estimate");
    ASSERT_EQ(dialogs.messages.size(), 1U);
    const std::string message = dialogs.messages[0].text.toStdString();
    // rfind with position 0 can match only at the very start, so this tests a prefix: it gives 0
    // on a match and npos otherwise.
    EXPECT_EQ(message.rfind("Cannot write the results file ", 0), 0U) << message;
    // The test itself holds the lock, so the process named is its own. The refusal therefore works
    // between two holders in one process as well.
    EXPECT_NE(message.find("another run is writing it (process " + std::to_string(getpid())), std::string::npos)
        << message;
    EXPECT_EQ(Results(), "earlier\r\n") << "the other run's file is left alone";
}

TEST_F(Form1StepsTest, StopDuringStepThreeNamesThePlotAndEndsBeforeItsLine) {
    Choose("Step 1. Read DTM");
    QString while_stopping;
    QTimer stopper;
    // Acts only at the yield of plot 2, when plot 1's row is already due in the file. The timer is
    // stopped first so that Stop is triggered once, and the label is read before the step resumes
    // and replaces the text.
    QObject::connect(&stopper, &QTimer::timeout, &form, [&] {
        if (Status() != QStringLiteral("2 Normalizing lidar heights to DTM...")) return;
        stopper.stop();
        form.StopCommand().trigger();
        while_stopping = Status();
    });
    stopper.start(0);
    Choose("Step3. Read Plot locations and estimate");
    EXPECT_EQ(while_stopping, QStringLiteral("Stopping after plot 2…"));
    EXPECT_EQ(Status(), QStringLiteral("Stopped after plot 2."));
    EXPECT_EQ(Results(), std::string(kResultsHeader) + "001,2514050.00,6855050.00," + worked::kPlot1Fields)
        << "plot 2 ends the step before its line";
    EXPECT_FALSE(form.StepRunning());
}

TEST_F(Form1StepsTest, TheModelsMenuMakesStepThreeUseAModelsFileAndTheTitleSaysSo) {
    // A models file calibrating HGM alone.
    const auto models = root.path() / "data/models.txt";
    WriteFile(models, "[HGM]\nform = sqrt(HGM) = b0 + b1 sqrt(hf80) + b2 hf60\nb0 = 1\nb1 = 0.5\nb2 = 0.01\nvariance = 0.02\n");
    WriteFile(root.path() / "data/kuvo3_alat.txt", "1,2514050.0,6855050.0\r\n");
    // The row that the fixed models give, used twice: as the base for comparing single fields, and
    // as the full result once the fixed models are back.
    const std::string fixed_line = std::string(kResultsHeader) + "001,2514050.00,6855050.00," + worked::kPlot1Fields;
    Choose("Step 1. Read DTM");

    // From here every file request gets the models file, which is why the terrain was loaded just
    // before.
    dialogs.on_choose = [&] { return std::optional<std::string>(models.string()); };
    form.UseModelsFileCommand().trigger();
    EXPECT_EQ(form.windowTitle(), WindowTitle(root.path(), header.string(), "HGM (models.txt)"));
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" — flat.hdr — calibrated models: HGM (models.txt)")));
    EXPECT_TRUE(form.UseFixedModelsCommand().isEnabled());
    Choose("Step3. Read Plot locations and estimate");
    // Vol, G, N and DGM as before; HGM from the file's model.
    const auto fields = [](const std::string& text) {
        // Takes everything after the first line end as one row, which holds only because the plot
        // file has a single plot. The last cell keeps the row's line end.
        std::vector<std::string> cells;
        const std::string line = text.substr(text.find('\n') + 1);
        // For "a,b" the first pass finds the comma at 1 and stores "a", and the second starts at
        // 2, finds none and stores "b". The start value then wraps to 0, but the npos condition
        // ends the loop before it is used.
        for (std::size_t start = 0, comma = 0; comma != std::string::npos; start = comma + 1) {
            comma = line.find(',', start);
            cells.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        }
        return cells;
    };
    const auto calibrated = fields(Results());
    const auto fixed = fields(fixed_line);
    // Fatal, because the loop below indexes both lists by the length of one.
    ASSERT_EQ(calibrated.size(), fixed.size());
    for (std::size_t c = 0; c < fixed.size(); ++c) {
        // Counting from 0 in the header line, Plot_ID is 0, Vol is 3 and HGM is 6.
        if (c == 6) {
            EXPECT_NE(calibrated[c], fixed[c]) << "HGM";
        } else {
            EXPECT_EQ(calibrated[c], fixed[c]) << "field " << c;
        }
    }

    form.UseFixedModelsCommand().trigger();
    EXPECT_EQ(form.windowTitle(), WindowTitle(root.path(), header.string(), ""));
    Choose("Step3. Read Plot locations and estimate");
    EXPECT_EQ(Results(), fixed_line);

    // A file that is not a models file: one message naming it, and the fixed models stay.
    WriteFile(models, "[HGM]\nb0 = 1\n");
    // Drops earlier messages, so that the count of 1 belongs to this attempt alone. The dialog
    // still answers with the same path, whose content has just been replaced.
    dialogs.messages.clear();
    form.UseModelsFileCommand().trigger();
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_NE(dialogs.messages[0].text.toStdString().find("models.txt, section [HGM] (line 1): the form line is missing."),
              std::string::npos)
        << dialogs.messages[0].text.toStdString();
    EXPECT_EQ(form.windowTitle(), WindowTitle(root.path(), header.string(), ""));
    EXPECT_FALSE(form.Models().calibrated[3]);
}

}  // namespace
}  // namespace kuvo3::window
