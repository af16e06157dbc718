#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/estimation_run.h"
#include "app/window/dialogs.h"
#include "app/window/message_log.h"
#include "app/window/window_ui.h"
#include "common/step_outcome.h"
#include "estimation/stand_models.h"
#include "pulses/plot_heights.h"
#include "terrain/zmodel.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QSettings;
class QStyle;

namespace kuvo3::window {

class CloseRequestWatch;
class MessagesPane;
class ResultsWindow;

// The caption of the main window, also the title of its messages.
inline constexpr const char* kFormCaption = "KUVO3 LiDAR-estimaattori: V,G,N,H,D r=11.28 m koealat";

// The size of the client area below the menu bar, in pixels.
inline constexpr int kClientWidth = 613;
inline constexpr int kClientHeight = 476;

// The settings key of the window's position when it was last closed.
inline constexpr const char* kWindowPositionKey = "window/position";

// The settings key of the folder of the last terrain header chosen in Step 1 on `root`:
// each root (survey) keeps its own.
QString LastHeaderFolderKey(const std::filesystem::path& root);

// The title of the main window: the caption, then the root folder, the loaded terrain
// header's file name and the calibrated models in use (each when there is one).
QString WindowTitle(const std::filesystem::path& root, const std::string& header, const std::string& models);

// The main window: the status label Label1, the File menu with the three step commands
// and the View menu with the results view. Each command runs its step to its end inside
// the menu handler; while a step runs, the commands do nothing. Closing the window while
// a step runs (a message box of the step open or not) ends the step at its next yield and
// then closes the window.
class Form1 final : public QMainWindow {
public:
    // `root` stands for drive c: of the system's fixed files; `dialogs` must outlive the
    // window. `settings`, when given, keeps the Step 1 folder from one start to the next
    // and must outlive the window.
    Form1(std::filesystem::path root, Dialogs& dialogs, QSettings* settings = nullptr, QWidget* parent = nullptr);
    ~Form1() override;

    QLabel& StatusLabel() const { return *label1_; }
    QMenu& FileMenu() const { return *file_; }
    QMenu& ViewMenu() const { return *view_; }
    QAction& ReadDtmCommand() const { return *read_dtm_; }
    QAction& GetElevationsCommand() const { return *get_elevations_for_plots_; }
    QAction& ReadPlotFileCommand() const { return *read_plot_file_; }
    QAction& ResultsCommand() const { return *results_; }
    // View > Messages shows or hides the Messages pane.
    QAction& MessagesCommand() const { return *messages_; }
    MessagesPane& Messages() const { return *messages_pane_; }
    const MessageLog& Log() const { return message_log_; }
    QMenu& ModelsMenu() const { return *models_menu_; }
    QMenu& StepMenu() const { return *step_menu_; }
    QMenu& HelpMenu() const { return *help_menu_; }
    QAction& StopCommand() const { return *stop_; }
    QAction& ExitCommand() const { return *exit_; }
    QAction& OpenResultsCommand() const { return *open_results_; }
    QAction& KeysCommand() const { return *keys_; }
    // The text of Help > Keys.
    static QString KeysText();

    // Step > Stop: the running step ends at its next pause, as on a close request, and
    // the window stays open. Nothing happens when no step runs.
    void RequestStop();
    bool StopRequested() const { return stop_requested_; }
    QAction& UseModelsFileCommand() const { return *use_models_file_; }
    QAction& UseFixedModelsCommand() const { return *use_fixed_models_; }

    // Makes Step 3 use the models of a models file (from kuvo3-cli --calibrate); the title
    // names the file and the calibrated attributes. A file that cannot be read is
    // reported in a message and the models stay as they were. False then.
    bool UseModelsFile(const std::filesystem::path& path);
    // Back to the fixed models and the plain caption.
    void UseFixedModels();
    const StandModels& Models() const { return models_; }

    const TerrainModel& Model() const { return model_; }
    const Plots& PlotRecords() const { return plots_; }
    bool StepRunning() const { return step_running_; }
    bool CloseRequested() const { return close_requested_; }

    // The summary of the last step run, empty before the first.
    const std::string& LastRunSummary() const { return last_run_; }
    // The header of the loaded terrain model, empty before Step 1 has loaded one.
    const std::string& LoadedHeader() const { return loaded_header_; }
    // The folder that the Step 1 dialog opens in.
    QString HeaderStartFolder() const;
    // The text of the About box.
    QString AboutText() const;
    // The results view, once opened.
    ResultsWindow* Results() const;

    // The window system asked to close the window while a modal dialog blocked it.
    void NoteBlockedCloseRequest();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunStep(const std::string& name, const std::function<StepOutcome(UserInterface&)>& step,
                 const std::function<void(StepOutcome)>& after = {});
    void RunReadDtm();
    void RunGetElevations();
    void RunReadPlotFile();
    void ChooseModelsFile();
    void ShowAbout();
    void ShowStopping();
    void UpdateTitle();
    void OpenResults();
    void ChooseResultsFile();
    void ShowResultsFile(const std::filesystem::path& file);
    std::map<double, std::string> ReasonsOfLastStepThree() const;
    // "Step 3: 200 plots, 3 with empty estimates, 713 messages — View > Messages".
    std::string StepSummary(const std::string& name, std::size_t log_start) const;
    void UpdateResultsCommand();
    void RefreshNotes();
    std::filesystem::path SystemFile(std::string_view path) const;

    std::filesystem::path root_;
    Dialogs& dialogs_;
    QSettings* settings_ = nullptr;
    TerrainModel model_;
    Plots plots_;
    bool step_running_ = false;
    bool close_requested_ = false;
    bool stop_requested_ = false;

    std::string chosen_header_;
    std::string loaded_header_;
    std::optional<std::size_t> plot_total_;
    std::size_t plot_current_ = 0;
    std::size_t plot_stopped_ = 0;  // the plot at which a stop or close was asked for
    std::string written_file_;
    std::string last_run_;  // the summary of the last step, in the status tooltip
    StandModels models_ = FixedStandModels();
    std::string models_name_;  // "HGM (models.txt)" while a models file is in use

    QLabel* label1_ = nullptr;
    QMenu* file_ = nullptr;
    QMenu* view_ = nullptr;
    QAction* read_dtm_ = nullptr;
    QAction* get_elevations_for_plots_ = nullptr;
    QAction* read_plot_file_ = nullptr;
    QAction* results_ = nullptr;
    QAction* messages_ = nullptr;
    MessagesPane* messages_pane_ = nullptr;
    MessageLog message_log_;
    std::size_t step3_log_start_ = 0;  // the first log entry of the last Step 3
    EstimationNotes step3_notes_;
    std::string step_note_;  // what the last step has to say beyond its summary, in the status tooltip
    QMenu* models_menu_ = nullptr;
    QMenu* step_menu_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* exit_ = nullptr;
    QAction* open_results_ = nullptr;
    QAction* about_ = nullptr;
    QAction* keys_ = nullptr;
    QAction* use_models_file_ = nullptr;
    QAction* use_fixed_models_ = nullptr;
    QPointer<ResultsWindow> results_window_;
    std::unique_ptr<QStyle> menu_bar_style_;
    bool alt_held_ = false;
    std::unique_ptr<WindowUi> ui_;
    std::unique_ptr<CloseRequestWatch> close_watch_;
};

}  // namespace kuvo3::window
