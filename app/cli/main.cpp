// kuvo3-cli: the batch command. Runs Step 1 on a given terrain header, then Step 2
// and/or Step 3, with status texts on standard output and messages on standard error.
#include <unistd.h>

#include <csignal>
#include <new>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "app/console_ui.h"
#include "app/estimation_run.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "pulses/plot_record.h"
#include "terrain/load_zmodel.h"
#include "terrain/write_plot_heights.h"
#include "validation/validate_command.h"

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kDescription =
    "kuvo3-cli - KUVO3 LiDAR estimator, batch command.\n"
    "\n"
    "Estimates volume, basal area, stem number, mean height and mean diameter for\n"
    "circular sample plots (r = 11.28 m) from airborne laser pulse tiles.\n"
    "\n"
    "Steps:\n"
    "  Step 1  loads the terrain model named by --dtm (a header and its float32 raster).\n"
    "  Step 2  writes the terrain height under every plot centre:\n"
    "          ROOT/data/kuvo3_alat.txt -> ROOT/data/kuvo3_alat_heights.txt\n"
    "  Step 3  estimates every plot from the pulse tiles ROOT/data/als2004/repros/bin/CCC_RRR.bin:\n"
    "          ROOT/data/kuvo3_alat.txt -> ROOT/data/Regression_results.txt\n"
    "Step 1 always runs; with neither --step2 nor --step3, Steps 2 and 3 both run.\n"
    "\n"
    "The root stands for drive c: of the original file paths (c:\\data\\... is ROOT/data/...):\n"
    "--root DIR, else the environment variable KUVO3_ROOT, else the current folder.\n"
    "A raster path in the header with a drive letter or a leading backslash maps to the\n"
    "root; a relative raster path is relative to the header's folder.\n"
    "\n"
    "Validation (--validate FIELD.csv): runs no step and needs no --dtm. Compares the results\n"
    "file (--results, default ROOT/data/Regression_results.txt) with field-measured plots:\n"
    "FIELD.csv has a header row; --id names its plot number column (default: the first) and\n"
    "--columns its attribute columns, e.g. Vol=vol_m3ha,G=g_m2ha,N=n_ha,HGM=hgm_m,DGM=dgm_cm\n"
    "(default: the columns named Vol, G, N, HGM, DGM). Prints bias, RMSE and R2 per attribute\n"
    "and writes accuracy.csv, PNG plots and report.html to --report-dir (default ROOT/validation);\n"
    "it exits 1 when a file cannot be read or written or a named column is missing.\n"
    "\n"
    "Exit codes: 0 every step ran to its end, 1 a failure ended a step early, 2 usage error.";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "kuvo3-cli: %s\nRun with --help for more information.\n", text.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{kDescription, "kuvo3-cli"};
    std::optional<std::string> root_option;
    std::string dtm;
    bool step2 = false;
    bool step3 = false;
    app.add_option("--root", root_option, "Folder that stands for drive c: (default: $KUVO3_ROOT, else the current folder)");
    CLI::Option* dtm_option = app.add_option("--dtm", dtm, "Terrain header file (.hdr) for Step 1");
    CLI::Option* step2_option = app.add_flag("--step2", step2, "Run Step 2 (plot heights) after Step 1");
    CLI::Option* step3_option = app.add_flag("--step3", step3, "Run Step 3 (estimation) after Step 1");

    std::string field_table;
    std::optional<std::string> id_column;
    std::optional<std::string> columns;
    std::optional<std::string> results_file;
    std::optional<std::string> report_dir;
    CLI::Option* validate_option =
        app.add_option("--validate", field_table, "Field table (CSV) to validate the results file against; no step runs")
            ->excludes(dtm_option)
            ->excludes(step2_option)
            ->excludes(step3_option);
    app.add_option("--id", id_column, "Validation: the field table's plot number column (default: the first)")
        ->needs(validate_option);
    app.add_option("--columns", columns, "Validation: Vol=COL,G=COL,N=COL,HGM=COL,DGM=COL (any subset)")
        ->needs(validate_option);
    app.add_option("--results", results_file, "Validation: results file (default: ROOT/data/Regression_results.txt)")
        ->needs(validate_option);
    app.add_option("--report-dir", report_dir, "Validation: report folder (default: ROOT/validation)")
        ->needs(validate_option);
    // Arguments that are not options are collected, so that an unknown option names
    // itself before a missing --dtm is reported.
    app.allow_extras();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitCompleted : kExitUsage;
    }
    if (const auto extras = app.remaining(); !extras.empty()) {
        const std::string& first = extras.front();
        return UsageError((!first.empty() && first[0] == '-' ? "unknown option " : "unexpected argument ") +
                          kuvo3::MessageItem(first));
    }
    if (validate_option->count() == 0 && dtm_option->count() == 0) return UsageError("--dtm is required");

    // A reader of the status lines that goes away (kuvo3-cli ... | head) must not end the
    // run: writes then fail and the status lines stop. A file size limit likewise makes a
    // write fail, which the steps report, instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (!step2 && !step3) step2 = step3 = true;

    const std::filesystem::path root = kuvo3::ResolveRoot(root_option);
    if (validate_option->count() > 0) {
        const kuvo3::validation::ValidateOptions options{
            field_table, id_column, columns,
            results_file ? std::filesystem::path(*results_file) : root / "data" / "Regression_results.txt",
            report_dir ? std::filesystem::path(*report_dir) : root / "validation"};
        return static_cast<int>(kuvo3::validation::RunValidation(options, stdout, stderr));
    }
    kuvo3::ConsoleUi ui(stdout, stderr, isatty(fileno(stdout)) != 0);
    kuvo3::TerrainModel model;

    // A step that runs out of memory where no reader caught it ends with a message, never
    // with an uncaught exception.
    const auto finished = [&](const char* step, auto&& run) {
        kuvo3::StepOutcome outcome = kuvo3::StepOutcome::Failed;
        try {
            outcome = run();
        } catch (const std::bad_alloc&) {
            ui.ShowMessage(std::string("There is not enough memory to finish ") + step + ".");
        }
        ui.FinishStatusLine();
        return outcome == kuvo3::StepOutcome::Completed;
    };

    if (!finished("Step 1", [&] { return kuvo3::LoadZmodel(dtm, root, model, ui); })) return kExitFailed;
    if (step2 && !finished("Step 2", [&] { return kuvo3::WritePlotHeights(model, root, ui); })) return kExitFailed;
    if (step3) {
        kuvo3::Plots plots;
        if (!finished("Step 3", [&] { return kuvo3::EstimationRun(model, root, ui, plots); })) return kExitFailed;
    }
    return kExitCompleted;
}
