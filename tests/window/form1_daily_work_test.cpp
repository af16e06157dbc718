// The window's help for daily work: closing at a message box, silencing repeated
// messages, the keyboard, the remembered Step 1 folder, the status tooltip and the
// View menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "app/window/form1.h"
#include "app/window/repeated_messages.h"
#include "app/window/results_window.h"
#include "fake_dialogs.h"
#include "modal_poller.h"
#include "support/temp_dir.h"
#include "terrain/zmodel_height.h"
#include "terrain_files.h"

namespace kuvo3::window {
namespace {

using testing::FakeDialogs;
using testing::ModalPoller;
using testing::WriteTerrain;

const QString kOutside = QString::fromUtf8(kOutsideZmodelMessage);

QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Writes the plot location file with `count` plots, numbered from 1, all at (x, y).
void WritePlots(const std::filesystem::path& root, int count, double x, double y) {
    // to_string writes six decimals, so a line reads "1,500.000000,500.000000". A count of 0 still
    // creates the file, with nothing in it.
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += std::to_string(i) + "," + std::to_string(x) + "," + std::to_string(y) + "\r\n";
    }
    kuvo3::testing::WriteFile(root / "data" / "kuvo3_alat.txt", text);
}

// Gives each test a shown window on its own temporary root, with dialogs that answer from
// callbacks, so steps run through without waiting for a person. No settings are passed, so nothing
// is remembered between tests.
class DailyWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<Form1>(root.path(), dialogs);
        form->show();
        // The tests send keys and check visibility, so they have to wait until the window system
        // has really shown the window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Loads a 3 x 2 terrain model (x 99 to 105, y 198 to 202) with Step 1.
    void LoadTerrain() {
        const auto header = WriteTerrain(root.path() / "dtm", "dem", 3, 2);
        dialogs.on_choose = [header] { return std::optional<std::string>(header.string()); };
        form->ReadDtmCommand().trigger();
        // Taking the answer away again makes a later file dialog behave as cancelled, unless the
        // test sets its own answer.
        dialogs.on_choose = nullptr;
        // Can be checked at once, because trigger() returns after the step has run.
        ASSERT_TRUE(form->Model().loaded());
    }

    QString ToolTip() const { return form->StatusLabel().toolTip(); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // form goes while the dialogs and the root folder it uses still exist.
    kuvo3::testing::TempDir root;
    FakeDialogs dialogs;
    std::unique_ptr<Form1> form;
};

// 1. A close request held back by a message box.

TEST_F(DailyWorkTest, CloseRequestedAtAMessageEndsTheStepAndClosesTheWindow) {
    LoadTerrain();
    WritePlots(root.path(), 4, 500, 500);  // every plot outside the model: a message each
    dialogs.on_message = [this] {
        // Loading the model showed no message, so the first one recorded belongs to Step 2. The
        // request is made just there, while that step is held up by its message.
        if (dialogs.messages.size() == 1) form->NoteBlockedCloseRequest();
    };
    // Without the request this run would show four messages, one for each plot.
    form->GetElevationsCommand().trigger();

    EXPECT_EQ(dialogs.messages.size(), 1U) << "a closing window shows no further message";
    EXPECT_TRUE(form->CloseRequested());
    EXPECT_FALSE(form->StepRunning());
    // The window is not closed inside the step. The event loop has to run after it, so the test
    // waits instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 2000)) << "the window closes after the step";
}

TEST_F(DailyWorkTest, CloseRequestedAtTheFileDialogStopsStepOneAtItsFirstYield) {
    const auto header = WriteTerrain(root.path() / "dtm", "dem", 3, 40);
    dialogs.on_choose = [this, header] {
        // The request is noted before the dialog hands back a valid header. The step therefore
        // ends because of the request and not because the file could not be read.
        form->NoteBlockedCloseRequest();
        return std::optional<std::string>(header.string());
    };
    form->ReadDtmCommand().trigger();
    // The leading blank and the spelling belong to the label's exact text. With another spelling
    // this check would pass whatever the step did.
    EXPECT_NE(form->StatusLabel().text(), QStringLiteral(" DEM read succesfully"));
    EXPECT_TRUE(form->LoadedHeader().empty());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 2000));
}

TEST_F(DailyWorkTest, CloseRequestOutsideAStepIsNotKept) {
    form->NoteBlockedCloseRequest();
    // No step is running, so there is nothing to hold the request back for. If it were kept, the
    // next step would end at its start and show no message.
    EXPECT_FALSE(form->CloseRequested());
    form->GetElevationsCommand().trigger();
    EXPECT_EQ(dialogs.messages.size(), 1U) << "the step runs as always";
}

// With the real message box, answered as a user would: the close request comes while
// the box is open, OK is pressed, and the step ends instead of showing its next box.
TEST(DailyWorkRealBoxTest, CloseAtAnOpenMessageBoxIsRememberedUntilOk) {
    kuvo3::testing::TempDir root;
    QtDialogs dialogs;
    Form1 form(root.path(), dialogs);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    WritePlots(root.path(), 0, 0, 0);  // Step 2 without a model shows one message and ends

    int boxes = 0;
    // Has to be set up before the step starts, since the real box blocks trigger() until somebody
    // answers it.
    ModalPoller<QMessageBox> answer([&](QMessageBox& box) {
        ++boxes;
        // Noted before the click, so the form has to remember the request while the box is still
        // open. The click then lets the step go on and find it.
        form.NoteBlockedCloseRequest();  // what the window system's close does while the box is open
        EXPECT_TRUE(form.isVisible());
        box.button(QMessageBox::Ok)->click();
    });
    form.GetElevationsCommand().trigger();

    EXPECT_TRUE(answer.acted());
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(form.CloseRequested());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 2000));
}

// 2. Repeated messages.

TEST_F(DailyWorkTest, RepeatedMessageOffersTheCheckBoxAndTickingItHidesTheRest) {
    LoadTerrain();
    WritePlots(root.path(), 5, 500, 500);
    // FakeDialogs records a message before it asks for the tick, so the size is already 2 when the
    // second box asks. The first box comes through ShowMessage, which has no check box to tick.
    dialogs.tick = [this](const QString&) { return dialogs.messages.size() == 2; };  // ticked at the second box
    form->GetElevationsCommand().trigger();

    // Five plots lie outside the model. Two boxes are shown, three are held back, and the summary
    // is the third message recorded.
    ASSERT_EQ(dialogs.messages.size(), 3U);
    EXPECT_EQ(dialogs.messages[0].text, kOutside);
    EXPECT_TRUE(dialogs.messages[0].check_box.isEmpty()) << "the first box is the plain one";
    EXPECT_EQ(dialogs.messages[1].text, kOutside);
    EXPECT_EQ(dialogs.messages[1].check_box, QStringLiteral("Do not show this message again in this step"));
    EXPECT_EQ(dialogs.messages[1].title, QStringLiteral("KUVO3"));
    EXPECT_EQ(dialogs.messages[2].title, QStringLiteral("KUVO3"));
    // The end of the step: one box tells how many were not shown.
    EXPECT_TRUE(dialogs.messages[2].check_box.isEmpty());
    EXPECT_EQ(dialogs.messages[2].text, QStringLiteral("3 messages were not shown in this step:\n3 x \"") + kOutside +
                                            QStringLiteral("\""));

    // The next step starts afresh.
    dialogs.messages.clear();
    dialogs.tick = nullptr;
    form->GetElevationsCommand().trigger();
    // An unset tick callback answers false. All five messages appear again, which shows that the
    // silence and the count of the last step were cleared.
    ASSERT_EQ(dialogs.messages.size(), 5U) << "not ticked: every message is shown, and no summary";
    EXPECT_TRUE(dialogs.messages[0].check_box.isEmpty());
    for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(dialogs.messages[i].check_box.isEmpty()) << i;
}

TEST(DailyWorkRealBoxTest, RepeatedMessageBoxHasOneOkNoIconAndTheCheckBox) {
    QWidget parent;
    QtDialogs dialogs;
    bool ticked = false;
    // Checks the box while it is open and then answers it. The tick has to be set before OK is
    // clicked, because the call returns the state the box had when it closed.
    ModalPoller<QMessageBox> answer([](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Title"));
        ASSERT_NE(box.checkBox(), nullptr);
        EXPECT_EQ(box.checkBox()->text(), QStringLiteral("Do not show this message again in this step"));
        EXPECT_FALSE(box.checkBox()->isChecked());
        box.checkBox()->setChecked(true);
        box.button(QMessageBox::Ok)->click();
    });
    // Returns once the callback above has clicked OK.
    ticked = dialogs.ShowMessageWithCheckBox(&parent, QStringLiteral("Title"), QStringLiteral("!"),
                                             QString::fromUtf8(RepeatedMessages::kCheckBoxText));
    EXPECT_TRUE(answer.acted());
    EXPECT_TRUE(ticked);
}

// 3. Keyboard.

TEST_F(DailyWorkTest, ControlDigitsRunTheStepsAndStandBesideTheUnchangedCaptions) {
    form->activateWindow();
    // Qt passes shortcuts to the active window, so the keys would have no effect before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_1, Qt::ControlModifier);
    // The dialog is answered as a cancel, so Step 1 leaves a file request and no message. This is
    // why the message counts below start from Step 2.
    EXPECT_EQ(dialogs.file_requests.size(), 1U) << "Ctrl+1 runs Step 1";
    QTest::keyClick(form.get(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_EQ(dialogs.messages.size(), 1U) << "Ctrl+2 runs Step 2 (no model: its message)";
    QTest::keyClick(form.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(dialogs.messages.size(), 2U) << "Ctrl+3 runs Step 3";
    const Qt::Key digits[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3};
    for (int i = 0; i < 3; ++i) {
        // Relies on the three steps being the first entries of the File menu, in their order.
        QAction* command = form->FileMenu().actions()[i];
        EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | digits[i])) << command->text().toStdString();
        // Qt menus take text after a tab as the shortcut to display. The keys must come from the
        // shortcut property and not be written into the caption.
        EXPECT_FALSE(command->text().contains(QLatin1Char('\t'))) << "the caption itself is as specified";
    }
}

TEST_F(DailyWorkTest, EscapeStopsTheRunningStepAndCtrlQExits) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Forty rows instead of two, so that the reading reports progress and can be interrupted on
    // the way.
    const auto header = WriteTerrain(root.path() / "dtm", "dem", 3, 40);
    dialogs.on_choose = [header] { return std::optional<std::string>(header.string()); };
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, form.get(), [&] {
        // Waits for a status that appears only during the reading, so that Escape reaches a step
        // that is really under way.
        if (!form->StatusLabel().text().startsWith(QStringLiteral("Reading DEM ....please wait..2"))) return;
        // Stopped before the key is sent, since handling the key may run events again and the
        // timer would send a second Escape.
        escape.stop();
        QTest::keyClick(form.get(), Qt::Key_Escape);
    });
    // With an interval of 0 the timer fires whenever events are processed. That happens inside the
    // key click below, at the points where the running step lets events through.
    escape.start(0);
    QTest::keyClick(form.get(), Qt::Key_1, Qt::ControlModifier);
    // The click that started Step 1 has returned, so the step is over and its results can be
    // checked without waiting.
    EXPECT_FALSE(form->StepRunning());
    EXPECT_FALSE(form->Model().loaded());
    EXPECT_EQ(form->StatusLabel().text(), QStringLiteral("Stopped."));
    // Escape ends the step alone. The window stays open until Ctrl+Q.
    EXPECT_TRUE(form->isVisible());

    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 2000)) << "Ctrl+Q closes the window";
}

TEST_F(DailyWorkTest, AltFAndF10OpenTheFileMenu) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Alt+F", Qt::Key_F, Qt::AltModifier}, {"F10", Qt::Key_F10, Qt::NoModifier}};
    for (const auto& k : keys) {
        // Both keys must start from a closed menu, or the second one would pass on what the first
        // had opened.
        ASSERT_FALSE(form->FileMenu().isVisible());
        QTest::keyClick(form.get(), k.key, k.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([this] { return form->FileMenu().isVisible(); }, 2000)) << k.name;
        form->FileMenu().close();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->FileMenu().isVisible(); }, 2000)) << k.name;
        // Closing the menu can leave its title highlighted in the bar. Clearing it lets the next
        // key start from the idle state.
        form->menuBar()->setActiveAction(nullptr);
    }
}

TEST_F(DailyWorkTest, AccessKeyIsUnderlinedOnlyWhileAltIsHeld) {
    const QStyle* style = form->menuBar()->style();
    // The style is asked through the menu bar, as it is when drawing. 0 means that the access key
    // is not underlined.
    EXPECT_EQ(style->styleHint(QStyle::SH_UnderlineShortcut, nullptr, form->menuBar()), 0);
    // The events are sent straight to the form and handled before sendEvent returns, so the hint
    // can be read on the next line. No menu is opened by this.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(form.get(), &press);
    EXPECT_EQ(style->styleHint(QStyle::SH_UnderlineShortcut, nullptr, form->menuBar()), 1);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &release);
    EXPECT_EQ(style->styleHint(QStyle::SH_UnderlineShortcut, nullptr, form->menuBar()), 0);
}

TEST_F(DailyWorkTest, F1TellsAboutTheProgramAndItsFiles) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("About ") + QCoreApplication::applicationName());
    const QString before = dialogs.messages[0].text;
    for (const QString& line : {QStringLiteral("Root folder: ") + PathText(root.path()),
                                QStringLiteral("Terrain model: none loaded"),
                                QStringLiteral("Plot location file: ") + PathText(root / "data" / "kuvo3_alat.txt"),
                                QStringLiteral("Plot heights file: ") + PathText(root / "data" / "kuvo3_alat_heights.txt"),
                                QStringLiteral("Results file: ") + PathText(root / "data" / "Regression_results.txt")}) {
        // Whole lines are compared, so a path that merely begins with the expected text does not
        // pass.
        EXPECT_TRUE(before.split(QLatin1Char('\n')).contains(line)) << line.toStdString() << "\n" << before.toStdString();
    }
    EXPECT_TRUE(before.startsWith(QCoreApplication::applicationName()));

    LoadTerrain();
    // Asks for the text again after loading, so the header line has to follow the current model
    // and not the state at the first F1.
    EXPECT_TRUE(form->AboutText().split(QLatin1Char('\n')).contains(
        QStringLiteral("Terrain model: ") + PathText(root / "dtm" / "dem.hdr")));
}

// 4. The Step 1 folder.

TEST(DailyWorkSettingsTest, TheWindowOpensWhereItWasClosedAtItsSpecifiedSize) {
    kuvo3::testing::TempDir root;
    const QString ini = PathText(root / "settings.ini");
    FakeDialogs dialogs;
    QSize size;
    {
        // This block ends before the file is opened again. The first form and its settings are
        // gone by then, so the position can reach the second form only through the ini file.
        QSettings settings(ini, QSettings::IniFormat);
        Form1 form(root.path(), dialogs, &settings);
        size = form.size();
        form.move(QPoint(120, 80));
        // The position has to be in the settings once the window has been closed.
        ASSERT_TRUE(form.close());
    }
    QSettings settings(ini, QSettings::IniFormat);
    Form1 form(root.path(), dialogs, &settings);
    EXPECT_EQ(form.pos(), QPoint(120, 80));
    // The position is restored, while the size stays the one the first window had when it was
    // built.
    EXPECT_EQ(form.size(), size);
    // A place on no screen is not used.
    settings.setValue(QString::fromUtf8(kWindowPositionKey), QPoint(-100000, -100000));
    // Takes the settings object just changed, so the constructor meets the impossible position
    // directly.
    Form1 elsewhere(root.path(), dialogs, &settings);
    EXPECT_NE(elsewhere.pos(), QPoint(-100000, -100000));
}

TEST(DailyWorkSettingsTest, StepOneOpensInTheLastHeaderFolderElseDtmElseTheRoot) {
    kuvo3::testing::TempDir root;
    kuvo3::testing::TempDir elsewhere;
    const QString ini = PathText(root / "settings.ini");
    FakeDialogs dialogs;
    {
        QSettings settings(ini, QSettings::IniFormat);
        Form1 form(root.path(), dialogs, &settings);
        EXPECT_EQ(form.HeaderStartFolder(), PathText(root.path())) << "no dtm folder yet";
        // The folder is made after the form, yet the next dialog opens in it. The start folder is
        // therefore worked out at each request and not once at construction.
        std::filesystem::create_directories(root / "dtm");
        form.ReadDtmCommand().trigger();  // cancelled
        ASSERT_EQ(dialogs.file_requests.size(), 1U);
        EXPECT_EQ(dialogs.file_requests[0].start, PathText(root / "dtm"));

        const auto header = WriteTerrain(elsewhere.path(), "area", 2, 2);
        dialogs.on_choose = [header] { return std::optional<std::string>(header.string()); };
        form.ReadDtmCommand().trigger();
        ASSERT_TRUE(form.Model().loaded());
        // This third request is the one of interest. The second was made before a header from the
        // other folder had been loaded and so still had the old start.
        form.ReadDtmCommand().trigger();
        ASSERT_EQ(dialogs.file_requests.size(), 3U);
        EXPECT_EQ(dialogs.file_requests[2].start, PathText(elsewhere.path()));
    }
    {
        // The next start of the program remembers it.
        QSettings settings(ini, QSettings::IniFormat);
        Form1 form(root.path(), dialogs, &settings);
        EXPECT_EQ(form.HeaderStartFolder(), PathText(elsewhere.path()));
        // A remembered folder that is gone no longer counts.
        settings.setValue(LastHeaderFolderKey(root.path()), PathText(elsewhere / "gone"));
        // The existing form gives the new answer, so the stored folder is checked for existence
        // whenever it is asked for. The dtm folder from the first block is the next choice.
        EXPECT_EQ(form.HeaderStartFolder(), PathText(root / "dtm"));
    }
    {
        // Another root (survey) does not open in this root's folder.
        QSettings settings(ini, QSettings::IniFormat);
        // The key is made from the root path, so this entry is found for that root alone. The
        // other root has neither an entry nor a dtm folder and falls back to itself.
        settings.setValue(LastHeaderFolderKey(root.path()), PathText(elsewhere.path()));
        kuvo3::testing::TempDir other;
        Form1 form(other.path(), dialogs, &settings);
        EXPECT_EQ(form.HeaderStartFolder(), PathText(other.path()));
    }
    {
        // Without settings nothing is remembered.
        Form1 form(root.path(), dialogs);
        EXPECT_EQ(form.HeaderStartFolder(), PathText(root / "dtm"));
    }
}

// 5. The status tooltip.

TEST_F(DailyWorkTest, StatusTooltipNamesTheHeaderTheProgressAndTheFileWritten) {
    EXPECT_EQ(ToolTip(), QString()) << "the label starts without a tooltip";
    LoadTerrain();
    const QString header_note = QStringLiteral("Terrain model: ") + PathText(root / "dtm" / "dem.hdr");
    // Compared in full: the status text, then the header note, then the count of messages, each on
    // a line of its own.
    EXPECT_EQ(ToolTip(), QStringLiteral(" DEM read succesfully\n") + header_note + QStringLiteral("\nStep 1: 0 messages"));
    EXPECT_EQ(form->StatusLabel().text(), QStringLiteral(" DEM read succesfully")) << "the label itself is unchanged";

    // The point (101, 199) lies inside the model, which covers x 99 to 105 and y 198 to 202, so
    // Step 2 has nothing to report.
    WritePlots(root.path(), 2, 101, 199);
    form->GetElevationsCommand().trigger();
    EXPECT_TRUE(ToolTip().endsWith(QStringLiteral("\nWritten: ") + PathText(root / "data" / "kuvo3_alat_heights.txt") +
                                   QStringLiteral("\nStep 2: 0 messages")))
        << ToolTip().toStdString();

    // Step 3 without pulse tiles: each plot reports its missing tile.
    QStringList during;
    // The progress line exists only while the step runs, so the tooltip is copied at each message
    // and checked afterwards.
    dialogs.on_message = [&] { during.push_back(ToolTip()); };
    form->ReadPlotFileCommand().trigger();
    ASSERT_EQ(during.size(), 2U);
    EXPECT_TRUE(during[0].contains(QStringLiteral("\nStep 3: plot 1 of 2"))) << during[0].toStdString();
    EXPECT_TRUE(during[1].contains(QStringLiteral("\nStep 3: plot 2 of 2"))) << during[1].toStdString();
    EXPECT_FALSE(during[0].contains(QStringLiteral("Written:"))) << "the file of Step 2 is no longer news";
    EXPECT_TRUE(during[0].contains(header_note));
    EXPECT_FALSE(ToolTip().contains(QStringLiteral("Step 3: plot"))) << "progress ends with the step";
    // Each plot lacked its tile and gave one message, so the two plots appear in all three counts.
    // The results file is written nevertheless.
    EXPECT_TRUE(ToolTip().endsWith(QStringLiteral("\nWritten: ") + PathText(root / "data" / "Regression_results.txt") +
                                   QStringLiteral("\nStep 3: 2 plots, 2 with empty estimates, 2 messages — View > Messages")))
        << ToolTip().toStdString();
}

// 6. Input items in messages.

TEST_F(DailyWorkTest, BinaryHeaderIsQuotedEscapedAndCut) {
    // Two control bytes, two bytes that are not valid UTF-8 and 200 bells make a first line of 204
    // bytes that cannot be shown as it stands.
    std::string bytes = "\x01\x02\xff\xfe";
    bytes += std::string(200, '\x07');
    bytes += "\r\n";
    kuvo3::testing::WriteFile(root / "dtm" / "raw.hdr", bytes);
    dialogs.on_choose = [this] { return std::optional<std::string>((root / "dtm" / "raw.hdr").string()); };
    form->ReadDtmCommand().trigger();
    ASSERT_EQ(dialogs.messages.size(), 1U);
    const QString text = dialogs.messages[0].text;
    const QByteArray utf8 = text.toUtf8();
    // The text has to survive the way to UTF-8 and back unchanged, which half a surrogate pair,
    // left by a cut in the wrong place, would not.
    EXPECT_EQ(QString::fromUtf8(utf8), text);
    // Line breaks are control characters too, so this also keeps the message on one line.
    for (const QChar c : text) EXPECT_FALSE(c.category() == QChar::Other_Control) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\\xFF"), Qt::CaseInsensitive)) << text.toStdString();
    // An escaped bell takes four characters, so all 200 would fill 800. No more than 60 may remain
    // before the cut.
    EXPECT_LE(text.count(QStringLiteral("\\x07"), Qt::CaseInsensitive), 60) << "the item is cut";
    EXPECT_TRUE(text.contains(QStringLiteral("…"))) << text.toStdString();
    EXPECT_FALSE(form->Model().loaded());
}

// The View menu.

TEST_F(DailyWorkTest, ResultsCommandIsEnabledOnceAResultsFileExistsAndOpensTheView) {
    // The ampersand marks the access key in a Qt title and is not shown, so it is removed before
    // comparing.
    EXPECT_EQ(form->ViewMenu().title().remove(QLatin1Char('&')), QStringLiteral("View"));
    EXPECT_EQ(form->ResultsCommand().text(), QStringLiteral("Results…"));
    EXPECT_EQ(form->ResultsCommand().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_FALSE(form->ResultsCommand().isEnabled());
    // Triggering a disabled action does nothing in Qt, so no view may have been created
    // afterwards.
    form->ResultsCommand().trigger();
    EXPECT_EQ(form->Results(), nullptr);

    LoadTerrain();
    WritePlots(root.path(), 3, 101, 199);
    // There are no pulse tiles, but each plot still gets its line in the results file, which is
    // enough to enable the command.
    form->ReadPlotFileCommand().trigger();
    ASSERT_TRUE(form->ResultsCommand().isEnabled());
    form->ResultsCommand().trigger();
    ResultsWindow* view = form->Results();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isWindow()) << "a window of its own";
    EXPECT_EQ(view->Rows().rows.size(), 3U);

    // A new Step 3 run refreshes the open view.
    WritePlots(root.path(), 1, 101, 199);
    // The view pointer from before is used again, so the window that is already open has to be
    // filled anew. Its rows go from 3 to 1, which also shows that old rows do not stay.
    form->ReadPlotFileCommand().trigger();
    EXPECT_EQ(view->Rows().rows.size(), 1U);
    form->close();
    // The view is a window of its own but has to go with the main window. Left open, it could keep
    // the program running.
    EXPECT_FALSE(view->isVisible());
}

}  // namespace
}  // namespace kuvo3::window
