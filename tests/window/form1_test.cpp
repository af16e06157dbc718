/*
 * Checks the window's fixed appearance, its menus, and how it behaves while a step is running. A
 * step runs entirely inside the trigger() of its command and lets the event loop turn at its
 * yields, so a test must arm a timer before triggering and do its looking, stopping or closing
 * from there. The fake dialogs supply the chosen file and record each request and message, which
 * lets the tests prove that a command did nothing. The last test uses the real message box
 * instead, answered by a poller.
 */
#include "app/window/form1.h"
#include "common/system_paths.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <optional>
#include <string>

#include "fake_dialogs.h"
#include "modal_poller.h"
#include "support/temp_dir.h"
#include "terrain/zmodel.h"
#include "terrain_files.h"

namespace kuvo3::window {
namespace {

using testing::FakeDialogs;
using testing::WriteTerrain;

// The window title starts with this text. Message boxes must not use it, which one test below
// checks.
const QString kCaption = QStringLiteral("KUVO3 LiDAR-estimaattori: V,G,N,H,D r=11.28 m koealat");

// Runs `act` at the first moment the event loop runs, i.e. at the first yield of a step.
void AtNextYield(QObject* context, std::function<void()> act) { QTimer::singleShot(0, context, std::move(act)); }

// Starts with an empty root folder, no terrain model and no answer for the file dialog. An unset
// on_choose counts as a cancelled dialog, so a test that wants Step 1 to load something has to set
// it.
class Form1Test : public ::testing::Test {
protected:
    // Waits until the window is really on screen, because the geometry and visibility checks need
    // a finished layout.
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    std::optional<std::string> Path(const std::filesystem::path& path) { return path.string(); }

    // root and dialogs come before the window because it is built from them; it is also destroyed
    // before them.
    kuvo3::testing::TempDir root;
    FakeDialogs dialogs;
    Form1 form{root.path(), dialogs};
};

TEST_F(Form1Test, WindowCarriesItsCaptionAndDesignerNames) {
    // The caption, then the root folder (and, once loaded, the terrain header's name).
    EXPECT_EQ(form.windowTitle(), kCaption + QStringLiteral(" — ") + QString::fromStdString(kuvo3::DisplayPath(root.path())));
    EXPECT_EQ(form.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form.StatusLabel().objectName(), QStringLiteral("Label1"));
    EXPECT_EQ(form.FileMenu().objectName(), QStringLiteral("File"));
}

TEST_F(Form1Test, FileMenuHoldsTheThreeStepsInOrderThenViewAndModels) {
    const auto menus = form.menuBar()->actions();
    // Fatal, because the lines below index the menus by position.
    ASSERT_EQ(menus.size(), 5);
    // The caption reads "File"; its F is the access key.
    EXPECT_EQ(QString(menus[0]->text()).remove(QLatin1Char('&')), QStringLiteral("File"));
    // The access key is found from the & in the caption, which is why the line above strips that
    // sign before comparing the text. An & before the F gives Alt+F.
    EXPECT_EQ(QKeySequence::mnemonic(menus[0]->text()), QKeySequence(Qt::ALT | Qt::Key_F));
    EXPECT_EQ(menus[0]->menu(), &form.FileMenu());
    EXPECT_EQ(menus[1]->menu(), &form.ViewMenu());
    EXPECT_EQ(menus[2]->menu(), &form.ModelsMenu());
    EXPECT_EQ(menus[3]->menu(), &form.StepMenu());
    EXPECT_EQ(menus[4]->menu(), &form.HelpMenu());

    // The three steps, then a separator, Open results… (Ctrl+O) and Exit (Ctrl+Q).
    const auto commands = form.FileMenu().actions().mid(0, 3);
    ASSERT_EQ(form.FileMenu().actions().size(), 6);
    EXPECT_TRUE(form.FileMenu().actions()[3]->isSeparator());
    EXPECT_EQ(form.FileMenu().actions()[4], &form.OpenResultsCommand());
    EXPECT_EQ(form.FileMenu().actions()[5], &form.ExitCommand());
    EXPECT_EQ(form.ExitCommand().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Captions are compared to the letter, including "Step3." without a space, since the user and
    // the other tests find the commands by them.
    const struct {
        const char* name;
        const char* caption;
    } expected[] = {
        {"Read_DTM", "Step 1. Read DTM"},
        {"Get_elevations_for_plots", "Step 2. Get Elevations for Plots"},
        {"Read_Plot_File", "Step3. Read Plot locations and estimate"},
    };
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const auto& want = expected[i];
        EXPECT_EQ(commands[i]->objectName(), QString::fromUtf8(want.name));
        EXPECT_EQ(commands[i]->text(), QString::fromUtf8(want.caption));
        EXPECT_TRUE(commands[i]->isEnabled());
    }
    EXPECT_EQ(commands[0], &form.ReadDtmCommand());
    EXPECT_EQ(commands[1], &form.GetElevationsCommand());
    EXPECT_EQ(commands[2], &form.ReadPlotFileCommand());
}

TEST_F(Form1Test, WindowHasNoOtherControls) {
    EXPECT_TRUE(form.findChildren<QToolBar*>().isEmpty());
    EXPECT_TRUE(form.findChildren<QStatusBar*>().isEmpty());
    // findChildren searches all levels, so a widget nested inside the label or beside it would
    // make the list longer and fail the comparison.
    EXPECT_EQ(form.centralWidget()->findChildren<QWidget*>(), QList<QWidget*>{&form.StatusLabel()});
}

TEST_F(Form1Test, ClientAreaAndStatusLabelHaveTheirDesignedGeometry) {
    const QWidget* client = form.centralWidget();
    ASSERT_NE(client, nullptr);
    // The client area lies directly below the menu bar and measures 613 x 476.
    EXPECT_EQ(client->size(), QSize(613, 476));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added: a menu bar 20 pixels
    // high at y 0 has its bottom at 19, and the client area starts at 20.
    EXPECT_EQ(client->y(), form.menuBar()->geometry().bottom() + 1);
    EXPECT_EQ(client->x(), 0);
    EXPECT_EQ(form.width(), 613);

    const QLabel& label = form.StatusLabel();
    EXPECT_EQ(label.parentWidget(), client);
    EXPECT_EQ(label.geometry(), QRect(8, 0, 289, 25));
    EXPECT_FALSE(label.wordWrap());
    // Plain text makes the label show its string literally and never interpret parts of it as
    // markup.
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("Status"));
}

TEST_F(Form1Test, StepOneLoadsTheModelAndEndsWithTheArrow) {
    const auto header = WriteTerrain(root.path() / "dtm", "dem", 3, 2);
    EXPECT_EQ(kuvo3::testing::ReadFile(header), "3\r\n2\r\n100\r\n200\r\n2\r\n-1\r\ndem.bin\r\n");
    dialogs.on_choose = [&] { return Path(header); };
    // With the default pointer, an arrow at the end could not be told from a pointer merely
    // restored. Starting from a cross shows that the step sets the arrow itself.
    form.setCursor(Qt::CrossCursor);  // the window's default pointer is not the arrow

    // Stays empty if the step never yields. An empty optional equals no shape, so the comparison
    // below fails in that case too.
    std::optional<Qt::CursorShape> pointer_while_loading;
    AtNextYield(&form, [&] { pointer_while_loading = form.cursor().shape(); });
    form.ReadDtmCommand().trigger();

    ASSERT_EQ(dialogs.file_requests.size(), 1U);
    EXPECT_EQ(dialogs.file_requests[0].title, QStringLiteral("Header file for a height model"));
    EXPECT_EQ(dialogs.file_requests[0].name_filters, QStringList{QStringLiteral("HDR files (*.hdr)")});
    EXPECT_TRUE(dialogs.messages.empty());

    EXPECT_EQ(pointer_while_loading, Qt::WaitCursor);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(form.StatusLabel().text(), QStringLiteral(" DEM read succesfully"));
    ASSERT_TRUE(form.Model().loaded());
    EXPECT_EQ(form.Model().grid.ncols, 3);
    EXPECT_EQ(form.Model().grid.nrows, 2);
    EXPECT_FALSE(form.StepRunning());
}

TEST_F(Form1Test, StatusTextShowsWhileTheStepYields) {
    const auto header = WriteTerrain(root.path(), "grid", 2, 5);
    dialogs.on_choose = [&] { return Path(header); };
    // Collects the label's texts in order, leaving out repeats that follow each other, since
    // several yields may see the same text.
    QStringList seen;
    // Every yield of the step lets this timer look at the label, as the user would see it.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, &form, [&] {
        // The empty check must come first, because back() may not be called on an empty list.
        if (seen.isEmpty() || seen.back() != form.StatusLabel().text()) seen.push_back(form.StatusLabel().text());
    });
    watcher.start(0);
    form.ReadDtmCommand().trigger();
    watcher.stop();
    EXPECT_TRUE(seen.contains(QStringLiteral("Reading DEM ....please wait...0 % done."))) << seen.join(" / ").toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Reading DEM ....please wait..50.0 % done.")))
        << seen.join(" / ").toStdString();
}

TEST_F(Form1Test, CancelledDialogChangesNothing) {
    form.ReadDtmCommand().trigger();  // cancelled before any model is loaded
    EXPECT_EQ(dialogs.file_requests.size(), 1U);
    EXPECT_FALSE(form.Model().loaded());
    EXPECT_EQ(form.StatusLabel().text(), QStringLiteral("Status"));
    EXPECT_TRUE(dialogs.messages.empty());

    const auto header = WriteTerrain(root.path(), "dem", 3, 2);
    dialogs.on_choose = [&] { return Path(header); };
    form.ReadDtmCommand().trigger();
    ASSERT_TRUE(form.Model().loaded());
    // A copy, not a reference. A reference would compare the model with itself and hide any change
    // made by the cancelled step.
    const auto cells = form.Model().grid.cells;

    dialogs.on_choose = nullptr;  // cancelled with a model loaded
    form.ReadDtmCommand().trigger();
    // Three dialogs in all: cancelled, answered, cancelled. The last one was really opened, so the
    // model is unchanged because of the cancel and not because the step failed to start.
    EXPECT_EQ(dialogs.file_requests.size(), 3U);
    EXPECT_EQ(form.Model().grid.cells, cells);
    EXPECT_EQ(form.StatusLabel().text(), QStringLiteral(" DEM read succesfully"));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(form.StepRunning());
}

TEST_F(Form1Test, CommandsDoNothingWhileAStepRuns) {
    const auto header = WriteTerrain(root.path(), "dem", 3, 4);
    // From inside the dialog of Step 1 and from its yields, every command is chosen again.
    // Had any of them run, Step 1 would ask for a file again and Steps 2 and 3 (no model,
    // no plot file) would show a message.
    dialogs.on_choose = [&] {
        // Limits the attempts to the first request. Should a nested Step 1 ever run, it would ask
        // for a file again, and without this condition the calls would nest without end.
        if (dialogs.file_requests.size() == 1) {
            form.ReadDtmCommand().trigger();
            form.GetElevationsCommand().trigger();
            form.ReadPlotFileCommand().trigger();
        }
        return Path(header);
    };
    // Shows that the attempts at the yield took place. Without the count, the test would also pass
    // if the step never yielded.
    int chosen_during_yield = 0;
    AtNextYield(&form, [&] {
        EXPECT_TRUE(form.StepRunning());
        form.ReadDtmCommand().trigger();
        form.GetElevationsCommand().trigger();
        form.ReadPlotFileCommand().trigger();
        ++chosen_during_yield;
    });
    form.ReadDtmCommand().trigger();

    EXPECT_EQ(chosen_during_yield, 1);
    EXPECT_EQ(dialogs.file_requests.size(), 1U);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form.StatusLabel().text(), QStringLiteral(" DEM read succesfully"));

    // Once the step has ended the commands work again.
    dialogs.on_choose = nullptr;
    // A model is loaded by now, so the one message expected here is about the plot location file.
    form.GetElevationsCommand().trigger();
    EXPECT_EQ(dialogs.messages.size(), 1U) << "Step 2 without a plot location file reports it";
    form.ReadDtmCommand().trigger();
    EXPECT_EQ(dialogs.file_requests.size(), 2U);
}

TEST_F(Form1Test, MessagesCarryTheApplicationNameNotTheCaptionAsTitle) {
    form.GetElevationsCommand().trigger();  // no model loaded
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("KUVO3"));
    EXPECT_NE(dialogs.messages[0].title, kCaption);
    EXPECT_EQ(dialogs.messages[0].text, QString::fromUtf8(kNoTerrainModelMessage));
}

TEST_F(Form1Test, ClosingDuringAStepEndsItThenClosesTheWindow) {
    // 40 rows make one row 2.5 % of the work, so the progress text passes through figures that
    // begin with 2, which the timer below waits for.
    const auto header = WriteTerrain(root.path(), "dem", 3, 40);
    dialogs.on_choose = [&] { return Path(header); };
    // The window is closed at the yield after the first rows have been read.
    bool open_after_close = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &form, [&] {
        // The prefix ends in the first digit of the percentage, so 2.5 and 25.0 both match. The
        // opening text has a third dot at that place and does not.
        if (!form.StatusLabel().text().startsWith(QStringLiteral("Reading DEM ....please wait..2"))) return;
        closer.stop();
        form.close();
        // Read directly after close(), still inside the step, to show that the window has not gone
        // yet.
        open_after_close = form.isVisible();
    });
    closer.start(0);
    form.ReadDtmCommand().trigger();

    EXPECT_TRUE(open_after_close) << "the close waits for the step";
    EXPECT_TRUE(form.CloseRequested());
    EXPECT_FALSE(form.StepRunning());
    // The label said the step was stopping until it ended, at the yield that followed the
    // close, without loading the model.
    EXPECT_EQ(form.StatusLabel().text(), QStringLiteral("Stopping…"));
    EXPECT_FALSE(form.Model().loaded());

    // The window closes from the event loop after the step has returned, so events must be
    // processed here. The wait ends as soon as the window is hidden and gives up after 5 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000))
        << "the window closes once the step has ended";
    form.ReadDtmCommand().trigger();
    EXPECT_EQ(dialogs.file_requests.size(), 1U) << "no step starts in a closing window";
}

TEST_F(Form1Test, StopEndsTheStepAtItsNextPauseAndKeepsTheWindowOpen) {
    const auto header = WriteTerrain(root.path(), "dem", 3, 40);
    dialogs.on_choose = [&] { return Path(header); };
    EXPECT_FALSE(form.StopCommand().isEnabled()) << "nothing to stop";
    EXPECT_EQ(form.StopCommand().shortcut(), QKeySequence(Qt::Key_Escape));
    bool enabled_while_running = false;
    QTimer stopper;
    // Uses the same progress prefix as the closing test, and stops its own timer first. That lets
    // the second run of Step 1 at the end go through undisturbed.
    QObject::connect(&stopper, &QTimer::timeout, &form, [&] {
        if (!form.StatusLabel().text().startsWith(QStringLiteral("Reading DEM ....please wait..2"))) return;
        stopper.stop();
        enabled_while_running = form.StopCommand().isEnabled();
        form.StopCommand().trigger();
    });
    stopper.start(0);
    form.ReadDtmCommand().trigger();

    EXPECT_TRUE(enabled_while_running);
    EXPECT_FALSE(form.StepRunning());
    EXPECT_FALSE(form.Model().loaded()) << "Step 1 stopped before its end keeps the earlier model (none)";
    // The final text differs from that of a close, which leaves "Stopping…" on the label. Step 1
    // has no plot to name, so none is mentioned.
    EXPECT_EQ(form.StatusLabel().text(), QStringLiteral("Stopped."));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.CloseRequested());
    EXPECT_FALSE(form.StopCommand().isEnabled());
    // The next step runs as usual.
    form.ReadDtmCommand().trigger();
    EXPECT_TRUE(form.Model().loaded());
    EXPECT_EQ(form.StatusLabel().text(), QStringLiteral(" DEM read succesfully"));
}

TEST_F(Form1Test, ClosingWhileIdleClosesAtOnce) {
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    // The flag marks a close that had to wait for a step. Closing an idle window does not set it.
    EXPECT_FALSE(form.CloseRequested());
}

// The window with the real message box, answered by the test as a user would.
TEST(Form1RealDialogsTest, MessageBlocksTheStepUntilOk) {
    kuvo3::testing::TempDir root;
    QtDialogs dialogs;
    Form1 form(root.path(), dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Set only after trigger() has returned. Finding it still false inside the box shows that the
    // step is waiting there.
    bool step_returned = false;
    QString shown;
    // The box runs its own event loop inside trigger(), so the poller must exist before the
    // command is chosen. Its click on OK is what lets the step go on and trigger() return.
    const testing::ModalPoller<QMessageBox> user([&](QMessageBox& box) {
        shown = box.text();
        EXPECT_TRUE(form.StepRunning());
        EXPECT_FALSE(step_returned);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("KUVO3"));
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons().size(), 1);
        box.button(QMessageBox::Ok)->click();
    });
    form.GetElevationsCommand().trigger();  // no model loaded: Step 2 says so
    step_returned = true;

    // The expectations inside the poller count only if it ran, so this line makes sure that a box
    // really appeared.
    EXPECT_TRUE(user.acted());
    EXPECT_EQ(shown, QString::fromUtf8(kNoTerrainModelMessage));
    EXPECT_FALSE(form.StepRunning());
}

}  // namespace
}  // namespace kuvo3::window
