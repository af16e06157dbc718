/*
 * Builds the main window and its menus and runs the three processing steps, one at a time, on the
 * window's own thread. Every step goes through RunStep, which sets the running, stop and close
 * flags, calls the step, lets a follow-up record what it produced, and then rebuilds the notes.
 * The step can be told to end only through the callback given to WindowUi, which reads those
 * flags. A close asked for during a step is therefore put off until the step has returned. The
 * message log is shared by the steps, the messages pane, the step summary and the reasons shown in
 * the results view.
 */
#include "app/window/form1.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QSettings>
#include <QShortcut>
#include <algorithm>
#include <charconv>
#include <exception>
#include <string>
#include <utility>

#include "app/estimation_run.h"
#include "app/window/access_key_style.h"
#include "app/window/close_request_watch.h"
#include "app/window/messages_pane.h"
#include "app/window/results_rows.h"
#include "app/window/results_window.h"
#include "common/system_paths.h"
#include "estimation/models_file.h"
#include "terrain/load_zmodel.h"
#include "terrain/plot_location_file.h"
#include "terrain/write_plot_heights.h"

namespace kuvo3::window {
namespace {

QString ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString PathText(const std::filesystem::path& path) { return ToQString(DisplayPath(path)); }

// The number of records in the plot location file, when it can be read to its end.
std::optional<std::size_t> CountPlotRecords(const std::filesystem::path& path) {
    auto reader = PlotLocationReader::Open(path);
    if (!reader) return std::nullopt;
    std::size_t count = 0;
    while (!reader->AtEnd()) {
        // One unreadable record gives up the whole count. The progress note then reads "plot 3"
        // without "of 20".
        if (!reader->Next()) return std::nullopt;
        ++count;
    }
    return count;
}

}  // namespace

// `dialogs` is kept by reference and must outlive the window. `settings` may be null; then neither
// the window position nor the last header folder is remembered.
Form1::Form1(std::filesystem::path root, Dialogs& dialogs, QSettings* settings, QWidget* parent)
    : QMainWindow(parent), root_(std::move(root)), dialogs_(dialogs), settings_(settings) {
    setObjectName(QStringLiteral("Form1"));
    UpdateTitle();

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Form1Client"));
    setCentralWidget(client);

    label1_ = new QLabel(QStringLiteral("Status"), client);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(8, 0, 289, 25);
    label1_->setTextFormat(Qt::PlainText);
    label1_->setWordWrap(false);
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The menu reads "File"; Alt+F opens it, and its F is underlined while Alt is held.
    menu_bar_style_ = std::make_unique<AccessKeyStyle>([this] { return alt_held_; });
    // setStyle does not take ownership, so menu_bar_style_ keeps the style alive for as long as
    // the menu bar uses it.
    menuBar()->setStyle(menu_bar_style_.get());
    file_ = menuBar()->addMenu(QStringLiteral("&File"));
    file_->setObjectName(QStringLiteral("File"));
    read_dtm_ = file_->addAction(QStringLiteral("Step 1. Read DTM"));
    read_dtm_->setObjectName(QStringLiteral("Read_DTM"));
    get_elevations_for_plots_ = file_->addAction(QStringLiteral("Step 2. Get Elevations for Plots"));
    get_elevations_for_plots_->setObjectName(QStringLiteral("Get_elevations_for_plots"));
    read_plot_file_ = file_->addAction(QStringLiteral("Step3. Read Plot locations and estimate"));
    read_plot_file_->setObjectName(QStringLiteral("Read_Plot_File"));

    file_->addSeparator();
    open_results_ = file_->addAction(QStringLiteral("Open results…"));
    open_results_->setObjectName(QStringLiteral("OpenResults"));
    open_results_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open_results_, &QAction::triggered, this, [this] { ChooseResultsFile(); });
    exit_ = file_->addAction(QStringLiteral("Exit"));
    exit_->setObjectName(QStringLiteral("Exit"));
    exit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit_, &QAction::triggered, this, [this] { close(); });

    view_ = menuBar()->addMenu(QStringLiteral("&View"));
    view_->setObjectName(QStringLiteral("View"));
    results_ = view_->addAction(QStringLiteral("Results…"));
    results_->setObjectName(QStringLiteral("Results"));
    results_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // The results file can appear or vanish while the program runs, so the command is checked
    // again each time the menu opens. The constructor and RunStep check it too, because Ctrl+R
    // works without opening the menu and does nothing while the action is disabled.
    connect(view_, &QMenu::aboutToShow, this, [this] { UpdateResultsCommand(); });
    connect(results_, &QAction::triggered, this, [this] { OpenResults(); });

    // Every message since the window opened, in a pane that floats beside the window
    // when first shown and can be docked.
    messages_pane_ = new MessagesPane(message_log_, dialogs, this);
    addDockWidget(Qt::BottomDockWidgetArea, messages_pane_);
    messages_pane_->setFloating(true);
    messages_pane_->hide();
    messages_ = messages_pane_->toggleViewAction();
    messages_->setText(QStringLiteral("Messages"));
    messages_->setObjectName(QStringLiteral("Messages"));
    messages_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    view_->addAction(messages_);
    // Messages logged while the pane is hidden do not refresh it (see SetLog below); this catches
    // up when it is shown.
    connect(messages_pane_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) messages_pane_->Refresh();
    });

    // The stand models of Step 3: the fixed ones, or those of a models file.
    models_menu_ = menuBar()->addMenu(QStringLiteral("&Models"));
    models_menu_->setObjectName(QStringLiteral("Models"));
    use_models_file_ = models_menu_->addAction(QStringLiteral("Use a models file…"));
    use_models_file_->setObjectName(QStringLiteral("UseModelsFile"));
    use_fixed_models_ = models_menu_->addAction(QStringLiteral("Use the fixed models"));
    use_fixed_models_->setObjectName(QStringLiteral("UseFixedModels"));
    // Enabled only while a models file is in use: UseModelsFile turns it on and UseFixedModels
    // turns it off.
    use_fixed_models_->setEnabled(false);
    connect(use_models_file_, &QAction::triggered, this, [this] { ChooseModelsFile(); });
    connect(use_fixed_models_, &QAction::triggered, this, [this] { UseFixedModels(); });

    // Stop ends the running step at its next pause; the window stays open.
    step_menu_ = menuBar()->addMenu(QStringLiteral("&Step"));
    step_menu_->setObjectName(QStringLiteral("Step"));
    stop_ = step_menu_->addAction(QStringLiteral("Stop"));
    stop_->setObjectName(QStringLiteral("Stop"));
    stop_->setShortcut(QKeySequence(Qt::Key_Escape));
    stop_->setEnabled(false);
    connect(stop_, &QAction::triggered, this, [this] { RequestStop(); });

    help_menu_ = menuBar()->addMenu(QStringLiteral("&Help"));
    help_menu_->setObjectName(QStringLiteral("Help"));
    about_ = help_menu_->addAction(QStringLiteral("About"));
    about_->setObjectName(QStringLiteral("About"));
    about_->setShortcut(QKeySequence(Qt::Key_F1));
    connect(about_, &QAction::triggered, this, [this] { ShowAbout(); });
    keys_ = help_menu_->addAction(QStringLiteral("Keys"));
    keys_->setObjectName(QStringLiteral("Keys"));
    connect(keys_, &QAction::triggered, this, [this] {
        dialogs_.ShowMessage(this, QStringLiteral("Keys of ") + QCoreApplication::applicationName(), KeysText());
    });

    // Turns true for a stop as well as for a close; the step need not know which. RunStep tells
    // them apart afterwards.
    ui_ = std::make_unique<WindowUi>(*this, *label1_, dialogs, [this] { return close_requested_ || stop_requested_; });
    ui_->SetStartFolder([this] { return HeaderStartFolder(); });
    ui_->SetLog(&message_log_, [this] {
        if (messages_pane_->isVisible()) messages_pane_->Refresh();
    });
    ui_->SetOnFileChosen([this](const std::string& path) {
        // Only a candidate: RunReadDtm makes it loaded_header_ once Step 1 has completed. The
        // folder is stored right away, whatever becomes of the step.
        chosen_header_ = path;
        if (settings_ != nullptr) {
            settings_->setValue(LastHeaderFolderKey(root_),
                                PathText(std::filesystem::path(path).parent_path()));
        }
    });
    ui_->SetOnPlotStarted([this](std::size_t record) {
        plot_current_ = record;
        RefreshNotes();
    });

    connect(read_dtm_, &QAction::triggered, this, [this] { RunReadDtm(); });
    connect(get_elevations_for_plots_, &QAction::triggered, this, [this] { RunGetElevations(); });
    connect(read_plot_file_, &QAction::triggered, this, [this] { RunReadPlotFile(); });

    // F10 opens the menu. Every command's key is shown in its menu: Ctrl+1 to Ctrl+3 run
    // the steps, F1 (Help > About), Esc (Step > Stop), Ctrl+Q (File > Exit).
    const auto add_key = [this](QKeySequence keys, std::function<void()> act, const char* name) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QString::fromUtf8(name));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(act));
    };
    add_key(QKeySequence(Qt::Key_F10), [this] { menuBar()->setActiveAction(file_->menuAction()); }, "OpenMenuKey");
    // The steps' keys stand beside their captions in the menu; the captions stay as they are.
    read_dtm_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    get_elevations_for_plots_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    read_plot_file_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    // Installed on the application, not the window, so that Alt is noticed whichever widget has
    // the focus.
    QCoreApplication::instance()->installEventFilter(this);

    close_watch_ = std::make_unique<CloseRequestWatch>(*this, [this] { NoteBlockedCloseRequest(); });
    UpdateResultsCommand();

    // The client area below the menu bar is 613 x 476 pixels.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // The window opens where it was last closed, when that place is on a screen now.
    if (settings_ != nullptr) {
        // A missing value reads as the point (0, 0), which usually lies on a screen. The
        // contains() test keeps a first start from being moved into that corner.
        const QPoint last = settings_->value(QString::fromUtf8(kWindowPositionKey)).toPoint();
        if (settings_->contains(QString::fromUtf8(kWindowPositionKey)) && QGuiApplication::screenAt(last) != nullptr) {
            move(last);
        }
    }
}

Form1::~Form1() {
    // The application object may already be gone when the window is destroyed. The filter goes
    // first, so that no event reaches eventFilter while the window is being taken apart.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
    // The menu bar must let go of its style before the style goes.
    menuBar()->setStyle(nullptr);
}

std::filesystem::path Form1::SystemFile(std::string_view path) const { return MapSystemPath(path, root_, root_); }

// An empty `header` or `models` leaves out its part together with the dash. Of the header only the
// file name is shown: "/lidar/north.hdr" adds " — north.hdr".
QString WindowTitle(const std::filesystem::path& root, const std::string& header, const std::string& models) {
    QString title = QString::fromUtf8(kFormCaption) + QStringLiteral(" — ") + ToQString(DisplayPath(root));
    if (!header.empty()) title += QStringLiteral(" — ") + ToQString(std::filesystem::path(header).filename().string());
    if (!models.empty()) title += QStringLiteral(" — calibrated models: ") + ToQString(models);
    return title;
}

void Form1::UpdateTitle() { setWindowTitle(WindowTitle(root_, loaded_header_, models_name_)); }

// Each root has its own key, so switching roots does not mix up their folders. The root "/a" gives
// a key ending in "2f61"; left as text, its slash would open a settings group. Normalising makes
// "/a/./b" and "/a/b" share one key. If the absolute path cannot be formed, the root is used as
// given.
QString LastHeaderFolderKey(const std::filesystem::path& root) {
    // The root's absolute path, in hexadecimal so that no character of it means anything
    // to the settings file.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    if (ec) absolute = root;
    const std::string text = absolute.lexically_normal().string();
    return QStringLiteral("step1/last_header_folder_of_root/") +
           QString::fromLatin1(QByteArray(text.data(), static_cast<qsizetype>(text.size())).toHex());
}

// Tries the remembered folder first, then "dtm" under the root, then the root itself. A remembered
// folder that no longer exists is passed over, and the error_code overload makes an unreadable
// "dtm" count as absent instead of throwing.
QString Form1::HeaderStartFolder() const {
    if (settings_ != nullptr) {
        const QString last = settings_->value(LastHeaderFolderKey(root_)).toString();
        if (!last.isEmpty() && QDir(last).exists()) return last;
    }
    std::error_code ec;
    const std::filesystem::path dtm = root_ / "dtm";
    if (std::filesystem::is_directory(dtm, ec)) return PathText(dtm);
    return PathText(root_);
}

// Runs `step` to its end before returning. Menu handlers can still be entered meanwhile, which is
// how Stop works, so a second step or one asked for after a close request is silently dropped
// here. `after` is called for every outcome, also when the step threw, and still counts as part of
// the run.
void Form1::RunStep(const std::string& name, const std::function<StepOutcome(UserInterface&)>& step,
                    const std::function<void(StepOutcome)>& after) {
    // The steps share the terrain model and their files; none runs inside another.
    if (step_running_ || close_requested_) return;
    step_running_ = true;
    stop_requested_ = false;
    stop_->setEnabled(true);
    ui_->BeginStep(name);
    // Marks where this step's messages begin, so that StepSummary counts only those and not the
    // whole log.
    const std::size_t log_start = message_log_.Entries().size();
    last_run_.clear();
    step_note_.clear();
    // Stays Failed when the step throws before returning an outcome.
    StepOutcome outcome = StepOutcome::Failed;
    try {
        outcome = step(*ui_);
    } catch (const std::exception& e) {
        // Nothing may leave a menu handler; a step that fails this way is reported and ended.
        ui_->SetPointer(PointerKind::Arrow);
        ui_->ShowMessage(std::string("The step ended on an unexpected failure: ") + e.what());
    }
    // Must come before StepSummary, which reads written_file_ as set by `after` to decide whether
    // there are results to count.
    if (after) after(outcome);
    last_run_ = StepSummary(name, log_start);
    RefreshNotes();
    // Copied because the flag is reset before EndStep, while the status below still depends on it.
    const bool stopped = stop_requested_;
    stop_requested_ = false;
    stop_->setEnabled(false);
    ui_->EndStep();
    step_running_ = false;
    // A closing window gets no "Stopped" status. plot_stopped_ is 0 when no plot was being worked
    // on; with 4 the text is "Stopped after plot 4."
    if (stopped && !close_requested_) {
        ui_->SetStatus(plot_stopped_ > 0 ? "Stopped after plot " + std::to_string(plot_stopped_) + "."
                                         : std::string("Stopped."));
    }
    UpdateResultsCommand();
    // close() called directly would destroy or hide the window from inside its own menu handler;
    // queued, it runs from the event loop. By then step_running_ is false, so closeEvent accepts
    // it. close_requested_ stays set, which keeps another step from starting in between.
    if (close_requested_) {
        // The window was closed while the step ran: close it now that the handler is done.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// Gives, for example, "Step 1: 0 messages", or "Step 3: 20 plots, 2 with empty estimates, 1
// message — View > Messages". `log_start` is the log's size when the step began.
std::string Form1::StepSummary(const std::string& name, std::size_t log_start) const {
    const std::size_t messages = message_log_.Entries().size() - log_start;
    std::string summary = name;
    // Must match the name RunReadPlotFile passes. A non-empty written_file_ means that this run
    // completed; without that test an older results file would be counted as this run's.
    if (name == "Step 3") {
        // The lines of the results file and those with an empty estimate.
        if (auto rows = ReadResultsFile(SystemFile(kResultsFile)); rows && !written_file_.empty()) {
            const auto empty = std::count_if(rows->rows.begin(), rows->rows.end(), [](const ResultsRow& row) {
                return std::any_of(row.estimates.begin(), row.estimates.end(), [](const auto& e) { return !e; });
            });
            summary += ": " + std::to_string(rows->rows.size()) + " plots, " + std::to_string(empty) +
                       " with empty estimates";
        }
    }
    // An unchanged summary means no plot counts were added, so the message count follows a colon
    // instead of a comma.
    summary += (summary == name ? ": " : ", ") + std::to_string(messages) + (messages == 1 ? " message" : " messages");
    if (messages > 0) summary += " — View > Messages";
    return summary;
}

void Form1::RunReadDtm() {
    RunStep("Step 1", [this](UserInterface& ui) {
        // Cleared first, so that a run in which no file is chosen cannot take over the header of
        // an earlier run. The title changes only if the step completed, a header was chosen and
        // the model is loaded; otherwise the former header stays.
        chosen_header_.clear();
        return ReadDtm(root_, model_, ui);
    }, [this](StepOutcome outcome) {
        if (outcome == StepOutcome::Completed && !chosen_header_.empty() && model_.loaded()) {
            loaded_header_ = chosen_header_;
            UpdateTitle();
        }
        written_file_.clear();
        RefreshNotes();
    });
}

void Form1::RunGetElevations() {
    RunStep("Step 2", [this](UserInterface& ui) { return WritePlotHeights(model_, root_, ui); },
            [this](StepOutcome outcome) {
                // A run that did not complete also removes the "Written" note left by an earlier
                // step.
                written_file_ = outcome == StepOutcome::Completed ? DisplayPath(SystemFile(kPlotHeightsFile)) : "";
                RefreshNotes();
            });
}

void Form1::ChooseModelsFile() {
    // Step 3 works through a pointer to models_, so the models must not be exchanged while a step
    // runs.
    if (step_running_) return;
    const auto chosen = dialogs_.ChooseOpenFile(this, QStringLiteral("Use a models file"),
                                                {QStringLiteral("Models files (*.txt)"), QStringLiteral("All files (*)")},
                                                PathText(root_ / "data"));
    if (chosen) UseModelsFile(*chosen);
}

// Reads into a separate value first: on failure the models, the title and the menu stay as they
// were, and the error is shown. Call it only while no step runs, for the reason given in
// ChooseModelsFile.
bool Form1::UseModelsFile(const std::filesystem::path& path) {
    auto read = ReadModelsFile(path);
    if (!read) {
        dialogs_.ShowMessage(this, QString::fromUtf8(kFormCaption), QString::fromStdString(read.error()));
        return false;
    }
    models_ = std::move(*read);
    models_name_ = CalibratedNames(models_) + " (" + path.filename().string() + ")";
    UpdateTitle();
    use_fixed_models_->setEnabled(true);
    return true;
}

void Form1::UseFixedModels() {
    if (step_running_) return;
    models_ = FixedStandModels();
    models_name_.clear();
    UpdateTitle();
    use_fixed_models_->setEnabled(false);
}

void Form1::RunReadPlotFile() {
    RunStep("Step 3", [this](UserInterface& ui) {
        // Kept after the run, because ReasonsOfLastStepThree starts from here whenever the results
        // view is opened later.
        step3_log_start_ = message_log_.Entries().size();
        written_file_.clear();
        plot_current_ = 0;
        // Reads the location file once through, just for the "of 20" in the progress note. Without
        // a terrain model the count is skipped.
        plot_total_ = model_.loaded() ? CountPlotRecords(SystemFile(kPlotLocationFile)) : std::nullopt;
        EstimationOptions options;
        options.models = &models_;
        options.whole_plots = WholePlotsByDefault(root_);
        step3_notes_ = {};
        return EstimationRun(model_, root_, ui, plots_, options, &step3_notes_);
    }, [this](StepOutcome outcome) {
        // Clears the progress before the final notes are built. RunStep can still name the plot at
        // which the step was stopped, because ShowStopping copied it to plot_stopped_.
        plot_total_.reset();
        plot_current_ = 0;
        written_file_ = outcome == StepOutcome::Completed ? DisplayPath(SystemFile(kResultsFile)) : "";
        if (outcome == StepOutcome::Completed) {
            step_note_ = CentreTileOnlyNote(step3_notes_, "kuvo3-cli --whole-plots").value_or("");
        }
        RefreshNotes();
        // An open results view is refreshed only if it shows the file this step writes; a file
        // opened through "Open results…" is left alone.
        if (results_window_ != nullptr && outcome == StepOutcome::Completed &&
            results_window_->File() == SystemFile(kResultsFile)) {
            results_window_->Reload();
            results_window_->SetReasons(ReasonsOfLastStepThree());
        }
    });
}

// Rebuilds all the notes from the current fields, leaving out the empty ones, so whoever changes
// such a field calls this afterwards. With plot_current_ 3 and plot_total_ 20 the progress reads
// "Step 3: plot 3 of 20"; a plot_current_ of 0 means that no plot is being worked on.
void Form1::RefreshNotes() {
    QStringList notes;
    if (!loaded_header_.empty()) notes.push_back(QStringLiteral("Terrain model: ") + ToQString(loaded_header_));
    if (plot_current_ > 0) {
        QString progress = QStringLiteral("Step 3: plot %1").arg(plot_current_);
        if (plot_total_) progress += QStringLiteral(" of %1").arg(*plot_total_);
        notes.push_back(progress);
    }
    if (!written_file_.empty()) notes.push_back(QStringLiteral("Written: ") + ToQString(written_file_));
    if (!last_run_.empty()) notes.push_back(ToQString(last_run_));
    if (!step_note_.empty()) notes.push_back(ToQString(step_note_));
    ui_->SetNotes(notes);
}

QString Form1::AboutText() const {
    QStringList lines;
    lines << QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    lines << QStringLiteral("KUVO3 LiDAR estimator: volume, basal area, stem number, mean height and mean diameter "
                            "of circular sample plots (r = 11.28 m).");
    lines << QString();
    lines << QStringLiteral("Root folder: ") + PathText(root_);
    lines << QStringLiteral("Terrain model: ") +
                 (loaded_header_.empty() ? QStringLiteral("none loaded") : ToQString(loaded_header_));
    lines << QStringLiteral("Plot location file: ") + PathText(SystemFile(kPlotLocationFile));
    lines << QStringLiteral("Plot heights file: ") + PathText(SystemFile(kPlotHeightsFile));
    lines << QStringLiteral("Results file: ") + PathText(SystemFile(kResultsFile));
    return lines.join(QLatin1Char('\n'));
}

void Form1::ShowAbout() {
    dialogs_.ShowMessage(this, QStringLiteral("About ") + QCoreApplication::applicationName(), AboutText());
}

void Form1::UpdateResultsCommand() {
    std::error_code ec;
    // A missing file and a failed check both disable the command; the error_code overload keeps
    // either from throwing.
    results_->setEnabled(std::filesystem::is_regular_file(SystemFile(kResultsFile), ec));
}

void Form1::OpenResults() {
    // The file may have been removed since the last check, and Ctrl+R gets here without opening
    // the menu.
    UpdateResultsCommand();
    if (!results_->isEnabled()) return;
    ShowResultsFile(SystemFile(kResultsFile));
}

void Form1::ChooseResultsFile() {
    if (step_running_) return;
    const auto chosen = dialogs_.ChooseOpenFile(this, QStringLiteral("Open results"),
                                                {QStringLiteral("Results files (*.txt)"), QStringLiteral("All files (*)")},
                                                PathText(SystemFile(kResultsFile).parent_path()));
    if (chosen) ShowResultsFile(*chosen);
}

// "Plot 17: no points" is read from just behind "Plot ": from_chars takes 17 and stops at the
// colon. "Plot locations" yields no number and is skipped. Only the first "Plot " in a message is
// tried, and emplace keeps the earliest message when several name the same plot.
std::map<double, std::string> Form1::ReasonsOfLastStepThree() const {
    // The first message of the last Step 3 that names a plot ("Plot 17: ...", "... Plot
    // 17 is left ...") is that plot's reason.
    std::map<double, std::string> reasons;
    const auto& entries = message_log_.Entries();
    for (std::size_t i = step3_log_start_; i < entries.size(); ++i) {
        const std::string& text = entries[i].text;
        const std::size_t at = text.find("Plot ");
        if (at == std::string::npos) continue;
        double number = 0;
        const char* begin = text.data() + at + 5;
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
        if (error != std::errc() || end == begin) continue;
        reasons.emplace(number, text);
    }
    return reasons;
}

// Creates the results window once and reuses it: another file is switched to, the same file is
// read again. The model is handed over only at creation.
void Form1::ShowResultsFile(const std::filesystem::path& file) {
    if (results_window_ == nullptr) {
        results_window_ = new ResultsWindow(model_, file, dialogs_, this);
        results_window_->SetMapsFolder(root_ / "maps");
    } else if (results_window_->File() != file) {
        results_window_->SetFile(file);
    } else {
        results_window_->Reload();
    }
    // The reasons are matched by plot number, so they are given only for the file Step 3 writes;
    // another file could use the same numbers for different plots.
    if (file == SystemFile(kResultsFile)) results_window_->SetReasons(ReasonsOfLastStepThree());
    results_window_->show();
    results_window_->raise();
    results_window_->activateWindow();
}

// Null until a results file has been shown for the first time.
ResultsWindow* Form1::Results() const { return results_window_.data(); }

// Does for a request that a modal dialog blocks what closeEvent does during a step. Outside a step
// it is ignored, and the dialog stays in charge.
void Form1::NoteBlockedCloseRequest() {
    if (!step_running_) return;
    close_requested_ = true;
    ShowStopping();
}

// Only the first request counts, so pressing Esc again does not move plot_stopped_ on to a later
// plot. After a close request there is nothing left to stop.
void Form1::RequestStop() {
    if (!step_running_ || stop_requested_ || close_requested_) return;
    stop_requested_ = true;
    ShowStopping();
}

void Form1::ShowStopping() {
    // The plot of Step 3 being worked on ends the step; the other steps end at their next pause.
    plot_stopped_ = plot_current_;
    label1_->setText(plot_stopped_ > 0 ? QStringLiteral("Stopping after plot %1…").arg(plot_stopped_)
                                       : QStringLiteral("Stopping…"));
}

// Fixed text, not read from the actions: a shortcut changed in the constructor must be changed
// here too.
QString Form1::KeysText() {
    return QStringLiteral(
        "Ctrl+1, Ctrl+2, Ctrl+3: Step 1, Step 2, Step 3\n"
        "Esc: stop the running step (Step > Stop)\n"
        "Ctrl+R: the results view (View > Results)\n"
        "F1: about the program and its files (Help > About)\n"
        "Alt+F or F10: the File menu\n"
        "Ctrl+Q: exit (File > Exit)");
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt) {
            const bool held = event->type() == QEvent::KeyPress;
            // A held key repeats and one press can pass through several objects, so the menu bar
            // is repainted only when the state really changes.
            if (held != alt_held_) {
                alt_held_ = held;
                menuBar()->update();
            }
        }
    } else if (event->type() == QEvent::ApplicationDeactivate && alt_held_) {
        alt_held_ = false;
        menuBar()->update();
    }
    return QMainWindow::eventFilter(watched, event);
}

// During a step the window must stay, since the step is still using its members. The request is
// noted and refused, and RunStep asks for the close again once the step has ended. The position is
// saved only on the close that is accepted.
void Form1::closeEvent(QCloseEvent* event) {
    if (step_running_) {
        close_requested_ = true;
        ShowStopping();
        event->ignore();
        return;
    }
    if (results_window_ != nullptr) results_window_->close();
    if (settings_ != nullptr) settings_->setValue(QString::fromUtf8(kWindowPositionKey), pos());
    event->accept();
}

}  // namespace kuvo3::window
