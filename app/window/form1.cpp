#include "app/window/form1.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <exception>
#include <string>
#include <utility>

#include "app/estimation_run.h"
#include "terrain/load_zmodel.h"
#include "terrain/write_plot_heights.h"

namespace kuvo3::window {

Form1::Form1(std::filesystem::path root, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), root_(std::move(root)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kFormCaption));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Form1Client"));
    setCentralWidget(client);

    label1_ = new QLabel(QStringLiteral("Status"), client);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(8, 0, 289, 25);
    label1_->setTextFormat(Qt::PlainText);
    label1_->setWordWrap(false);
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    file_ = menuBar()->addMenu(QStringLiteral("File"));
    file_->setObjectName(QStringLiteral("File"));
    read_dtm_ = file_->addAction(QStringLiteral("Step 1. Read DTM"));
    read_dtm_->setObjectName(QStringLiteral("Read_DTM"));
    get_elevations_for_plots_ = file_->addAction(QStringLiteral("Step 2. Get Elevations for Plots"));
    get_elevations_for_plots_->setObjectName(QStringLiteral("Get_elevations_for_plots"));
    read_plot_file_ = file_->addAction(QStringLiteral("Step3. Read Plot locations and estimate"));
    read_plot_file_->setObjectName(QStringLiteral("Read_Plot_File"));

    ui_ = std::make_unique<WindowUi>(*this, *label1_, dialogs, [this] { return close_requested_; });

    connect(read_dtm_, &QAction::triggered, this,
            [this] { RunStep([this](UserInterface& ui) { return ReadDtm(root_, model_, ui); }); });
    connect(get_elevations_for_plots_, &QAction::triggered, this,
            [this] { RunStep([this](UserInterface& ui) { return WritePlotHeights(model_, root_, ui); }); });
    connect(read_plot_file_, &QAction::triggered, this,
            [this] { RunStep([this](UserInterface& ui) { return EstimationRun(model_, root_, ui, plots_); }); });

    // The client area below the menu bar is 613 x 476 pixels.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

Form1::~Form1() = default;

void Form1::RunStep(const std::function<StepOutcome(UserInterface&)>& step) {
    // The steps share the terrain model and their files; none runs inside another.
    if (step_running_ || close_requested_) return;
    step_running_ = true;
    try {
        step(*ui_);
    } catch (const std::exception& e) {
        // Nothing may leave a menu handler; a step that fails this way is reported and ended.
        ui_->SetPointer(PointerKind::Arrow);
        ui_->ShowMessage(std::string("The step ended on an unexpected failure: ") + e.what());
    }
    step_running_ = false;
    if (close_requested_) {
        // The window was closed while the step ran: close it now that the handler is done.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    if (step_running_) {
        close_requested_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace kuvo3::window
