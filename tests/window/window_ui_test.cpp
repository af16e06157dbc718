/*
 * Checks how WindowUi turns status texts, pointer kinds, file choices, messages and yields into
 * changes on a real Qt window. One fixture gives it FakeDialogs, so requests are recorded and
 * answered by callbacks without a dialog opening. The other gives it QtDialogs, whose calls block,
 * so a ModalPoller made beforehand answers from inside the modal event loop. Both show their
 * window and wait for it to be exposed before a test body starts.
 */
#include "app/window/window_ui.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "fake_dialogs.h"
#include "modal_poller.h"
#include "support/temp_dir.h"

namespace kuvo3::window {
namespace {

using testing::FakeDialogs;
using testing::ModalPoller;

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Counts and passes on: the base class returns false, so the watched widget still receives the
    // event and paints itself. Returning true would swallow the paint.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

class WindowUiTest : public ::testing::Test {
protected:
    // Paint events reach a widget once its window is exposed, so the paint counts depend on this
    // wait. The label spans x from 8 to 297, inside the 320 pixel width, and is therefore visible.
    // The caption differs from the title expected on message boxes.
    void SetUp() override {
        window.setWindowTitle(QStringLiteral("Test window caption"));
        window.resize(320, 100);
        label->setGeometry(8, 0, 289, 25);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The order of the members matters: ui is built from references to the window, the label and
    // the dialogs, so it comes last and is destroyed first.
    QWidget window;
    QLabel* label = new QLabel(QStringLiteral("Status"), &window);  // owned by the window
    FakeDialogs dialogs;
    bool closing = false;
    // The callback reads the flag at each call, so a test can change the answer after ui has been
    // built.
    WindowUi ui{window, *label, dialogs, [this] { return closing; }};
};

TEST_F(WindowUiTest, StatusTextIsPaintedAtTheNextYield) {
    PaintCounter counter;
    label->installEventFilter(&counter);
    // Handles the paints still pending from showing the window, so that the baseline below does
    // not count them later as the yield's work.
    QApplication::processEvents();
    const int paints_before = counter.paints;

    ui.SetStatus("Reading DEM ....please wait...0 % done.");
    EXPECT_EQ(label->text(), QStringLiteral("Reading DEM ....please wait...0 % done."));
    EXPECT_EQ(label->toolTip(), label->text()) << "the whole text, also where the label cuts it";
    EXPECT_EQ(counter.paints, paints_before) << "nothing is painted before the yield";

    EXPECT_TRUE(ui.YieldToWindow());
    EXPECT_GT(counter.paints, paints_before) << "the yield repaints the label";
    label->removeEventFilter(&counter);
}

TEST_F(WindowUiTest, PointerKindsAreSetExplicitly) {
    window.setCursor(Qt::CrossCursor);  // a default pointer other than the arrow

    ui.SetPointer(PointerKind::Hourglass);
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);

    ui.SetPointer(PointerKind::Arrow);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    // A top-level widget without a cursor of its own also reports the arrow shape, so the shape
    // check alone could not tell setting from unsetting; this attribute can.
    EXPECT_TRUE(window.testAttribute(Qt::WA_SetCursor)) << "the arrow is set, not the default restored";
}

TEST_F(WindowUiTest, FileDialogGetsTitleAndTranslatedFilter) {
    dialogs.on_choose = [] { return std::optional<std::string>("/data/dtm/area.hdr"); };
    const auto chosen = ui.ChooseOpenFile("Header file for a height model", "HDR files (*.hdr)|*.hdr");
    // Stops the test here when no request was recorded, since the lines below index the first one.
    ASSERT_EQ(dialogs.file_requests.size(), 1U);
    EXPECT_EQ(dialogs.file_requests[0].title, QStringLiteral("Header file for a height model"));
    EXPECT_EQ(dialogs.file_requests[0].name_filters, QStringList{QStringLiteral("HDR files (*.hdr)")});
    EXPECT_EQ(dialogs.file_requests[0].parent, &window);
    EXPECT_EQ(chosen, std::optional<std::string>("/data/dtm/area.hdr"));
}

TEST_F(WindowUiTest, CancelledFileDialogGivesNothing) {
    // With on_choose left empty the fake answers nullopt, which must come through unchanged.
    EXPECT_EQ(ui.ChooseOpenFile("Header file for a height model", "HDR files (*.hdr)|*.hdr"), std::nullopt);
}

TEST_F(WindowUiTest, MessageCarriesTheApplicationNameAsTitle) {
    ui.ShowMessage("Point falls outside Zmodel!");
    ASSERT_EQ(dialogs.messages.size(), 1U);
    EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("KUVO3"));
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Point falls outside Zmodel!"));
}

TEST_F(WindowUiTest, YieldAnswersFalseOnceTheWindowIsClosing) {
    EXPECT_TRUE(ui.YieldToWindow());
    // A close request that arrives while the events are handled ends the step at once.
    QTimer::singleShot(0, &window, [this] { closing = true; });
    // The flag is still false when this call starts; the timer sets it during event handling. A
    // false answer thus shows that the closing state is read after the events, not just before
    // them.
    EXPECT_FALSE(ui.YieldToWindow());
    // No timer is pending now, so the answer comes from the flag that stayed set.
    EXPECT_FALSE(ui.YieldToWindow());
}

// The real dialogs, answered by a timer as a user would.
class RealDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setWindowTitle(QStringLiteral("KUVO3 LiDAR-estimaattori: V,G,N,H,D r=11.28 m koealat"));
        window.resize(320, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    QLabel* label = new QLabel(QStringLiteral("Status"), &window);
    QtDialogs dialogs;
    WindowUi ui{window, *label, dialogs, [] { return false; }};
};

TEST_F(RealDialogsTest, MessageBoxBlocksUntilOkIsPressed) {
    bool returned = false;
    // Must exist before ShowMessage, which does not return until the box closes; the poller's
    // timer fires in the box's own event loop.
    const ModalPoller<QMessageBox> user([&](QMessageBox& box) {
        EXPECT_FALSE(returned) << "ShowMessage returned while its box was open";
        EXPECT_EQ(box.text(), QStringLiteral("Problem in determining Percentiles!"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("KUVO3"));
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        ASSERT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.standardButton(box.buttons().front()), QMessageBox::Ok);
        // Some time passes with the box open: the call must still be waiting.
        QTest::qWait(50);
        EXPECT_FALSE(returned);
        // Ends the box's event loop, which lets the blocked ShowMessage return.
        box.button(QMessageBox::Ok)->click();
    });
    ui.ShowMessage("Problem in determining Percentiles!");
    returned = true;
    // The checks on the box sit in the callback, so a box that never opened would leave them
    // unrun.
    EXPECT_TRUE(user.acted());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RealDialogsTest, FileDialogShowsOneHdrEntryAndReturnsTheChosenPath) {
    kuvo3::testing::TempDir dir;
    kuvo3::testing::WriteFile(dir / "area.hdr", "3\r\n");
    kuvo3::testing::WriteFile(dir / "area.txt", "3\r\n");
    const QString chosen_path = QString::fromStdString((dir / "area.hdr").string());

    const ModalPoller<QFileDialog> user([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("CommonDialog1"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Header file for a height model"));
        EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("HDR files (*.hdr)")});
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        // The path typed into the name field, as a user would: the dialog lists its folder on
        // a thread of its own, and a file it has not listed yet cannot be picked.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(chosen_path);
        QDialog& as_dialog = dialog;  // QFileDialog::accept is protected; QDialog's is public
        as_dialog.accept();
    });
    const auto chosen = ui.ChooseOpenFile("Header file for a height model", "HDR files (*.hdr)|*.hdr");
    EXPECT_TRUE(user.acted());
    EXPECT_EQ(chosen, std::optional<std::string>(chosen_path.toStdString()));
}

TEST_F(RealDialogsTest, CancelledFileDialogReturnsNothing) {
    const ModalPoller<QFileDialog> user([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(ui.ChooseOpenFile("Header file for a height model", "HDR files (*.hdr)|*.hdr"), std::nullopt);
    // Shows that the empty result came from the rejected dialog; a call that opened none could
    // return the same.
    EXPECT_TRUE(user.acted());
}

}  // namespace
}  // namespace kuvo3::window
