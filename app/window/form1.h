#pragma once

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/window/dialogs.h"
#include "app/window/window_ui.h"
#include "common/step_outcome.h"
#include "pulses/plot_heights.h"
#include "terrain/zmodel.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;

namespace kuvo3::window {

// The caption of the main window, also the title of its messages.
inline constexpr const char* kFormCaption = "KUVO3 LiDAR-estimaattori: V,G,N,H,D r=11.28 m koealat";

// The size of the client area below the menu bar, in pixels.
inline constexpr int kClientWidth = 613;
inline constexpr int kClientHeight = 476;

// The main window: the status label Label1 and the File menu with the three step
// commands. Each command runs its step to its end inside the menu handler; while a step
// runs, the commands do nothing. Closing the window while a step runs ends the step at
// its next yield and then closes the window.
class Form1 final : public QMainWindow {
public:
    // `root` stands for drive c: of the system's fixed files; `dialogs` must outlive the window.
    Form1(std::filesystem::path root, Dialogs& dialogs, QWidget* parent = nullptr);
    ~Form1() override;

    QLabel& StatusLabel() const { return *label1_; }
    QMenu& FileMenu() const { return *file_; }
    QAction& ReadDtmCommand() const { return *read_dtm_; }
    QAction& GetElevationsCommand() const { return *get_elevations_for_plots_; }
    QAction& ReadPlotFileCommand() const { return *read_plot_file_; }

    const TerrainModel& Model() const { return model_; }
    const Plots& PlotRecords() const { return plots_; }
    bool StepRunning() const { return step_running_; }
    bool CloseRequested() const { return close_requested_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RunStep(const std::function<StepOutcome(UserInterface&)>& step);

    std::filesystem::path root_;
    TerrainModel model_;
    Plots plots_;
    bool step_running_ = false;
    bool close_requested_ = false;

    QLabel* label1_ = nullptr;
    QMenu* file_ = nullptr;
    QAction* read_dtm_ = nullptr;
    QAction* get_elevations_for_plots_ = nullptr;
    QAction* read_plot_file_ = nullptr;
    std::unique_ptr<WindowUi> ui_;
};

}  // namespace kuvo3::window
