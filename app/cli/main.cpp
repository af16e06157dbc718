// kuvo3-cli: the batch command. Runs Step 1 on a given terrain header, then Step 2
// and/or Step 3, with status texts on standard output and messages on standard error.
//
// Built twice: as kuvo3-cli-maps (KUVO3_CLI_MAPS=1), which does everything, and as
// kuvo3-cli (KUVO3_CLI_MAPS=0), which links neither GDAL nor cairo and so starts without
// loading them. kuvo3-cli reads and checks the whole command line itself; a valid command
// with --map, --join-parts, --validate, --calibrate, --export or --stands it hands unchanged
// to kuvo3-cli-maps in the
// folder of its own program file, or in the installed tree's LIBEXECDIR/kuvo3.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <new>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/console_ui.h"
#include "app/estimation_run.h"
#include "common/memory_release.h"
#include "common/message_text.h"
#include "maps/map_grid.h"
#include "maps/map_run.h"
#include "common/system_paths.h"
#include "estimation/models_file.h"
#include "pulses/plot_heights.h"
#include "terrain/load_zmodel.h"
#include "terrain/write_plot_heights.h"
#if KUVO3_CLI_MAPS
#include "calibration/calibrate_command.h"
#include "export/plot_export.h"
#include "maps/join_parts.h"
#include "stands/stand_command.h"
#include "validation/validate_command.h"
#endif

namespace {

// These numbers are also the scale for the validation and calibration results: their outcomes are
// cast to int and returned as they are, and RunValidation's is compared with kExitCompleted first.
// Renumbering here means checking those result types as well.
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Help text handed to the CLI::App constructor in main. The default paths it names are spelled out
// again where main fills the options, so a changed default has to be changed in both places.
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
    "  Map     with --map: a raster of the five estimates over the whole area, every pixel a\n"
    "          virtual plot of r = 11.28 m centred on it (GeoTIFFs, quick-look PNGs and\n"
    "          map_summary.csv in ROOT/maps or --maps-dir); --part K/N makes one band of tile\n"
    "          rows, --join-parts (alone, no --dtm) mosaics the parts into VRTs.\n"
    "Step 1 always runs; with none of --step2, --step3, --map, Steps 2 and 3 both run.\n"
    "--whole-plots makes Step 3 gather each plot from every tile its circle reaches: the\n"
    "default on a root made by kuvo3-import (it holds import.txt); --centre-tile-only opts out.\n"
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
    "--export FILE.gpkg (.shp, .geojson, .csv) writes the results file's plots as points in\n"
    "the survey's coordinates, with their field plot ids and pulse counts; given with\n"
    "--validate, after the report, with the field values joined as the validation joins them.\n"
    "\n"
    "Local models: --features FILE with Step 3 also writes each plot's laser features (the\n"
    "thirteen the models read) to FILE. --calibrate FIELD.csv (with --id and --columns as for\n"
    "--validate; no step runs, no --dtm) refits each measured attribute's model, in the form of\n"
    "the fixed one, to the field plots joined with --features (default\n"
    "ROOT/data/kuvo3_features.csv), prints fixed, calibrated and leave-one-out figures and\n"
    "writes the models to --models-out (default ROOT/data/kuvo3_models.txt). --models FILE\n"
    "makes Step 3 and the map use those models instead of the fixed ones; with --validate it\n"
    "adds the fixed and the calibrated models compared on the plots' features.\n"
    "\n"
    "Stand totals (--stands FILE): runs no step and needs no --dtm. Sums the maps in --maps-dir\n"
    "(default ROOT/maps; the mosaics Vol.vrt ... of a join where there are) over the stand\n"
    "polygons of FILE (any vector file GDAL reads, taken into the maps' coordinate system),\n"
    "counting the pixels whose centres lie inside, and writes stands.csv and stands.gpkg into\n"
    "the maps folder: per stand its area, mapped area, open-land and flagged area (where the\n"
    "maps have quality.tif), the mean Vol, G, N per hectare, HGM and DGM weighted by G, and\n"
    "the total volume (m3) and stems. --stand-id names the stand id field (default: stand,\n"
    "stand_id, standid, kuvio, id, fid, number or nr, else the feature id).\n"
    "\n"
    "Exit codes: 0 every step ran to its end, 1 a failure ended a step early, 2 usage error.";

// Returns the exit code as well as printing, so that a check in main can end with a single return
// statement. The text is passed as an argument of %s, so a percent sign typed by the user is
// printed and not read as a format.
int UsageError(const std::string& text) {
    std::fprintf(stderr, "kuvo3-cli: %s\nRun with --help for more information.\n", text.c_str());
    return kExitUsage;
}

#if !KUVO3_CLI_MAPS
// Replaces this process by kuvo3-cli-maps with the same arguments and environment. The
// program is looked for only relative to this program's own file (symbolic links
// followed): beside it, else where an installed tree keeps it (LIBEXECDIR/kuvo3); never
// on the PATH or in the current folder. Returns only when it cannot be started.
int HandOverToMaps(char** argv) {
    // The error_code overload makes a failed lookup a value to report instead of an exception. The
    // link /proc/self/exe names the running program file itself, whereas argv[0] may be a bare
    // name that says nothing about the folder.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string reason;
    if (error) {
        reason = "the folder of kuvo3-cli is unknown (/proc/self/exe: " + error.message() + ")";
    } else {
        // The order is the order of preference: the folder of this program first, then the
        // installed place. lexically_normal folds any ".." steps without touching the disk, so
        // that the path reads plainly in the message.
        const std::filesystem::path places[] = {
            self.parent_path() / KUVO3_CLI_MAPS_NAME,
            (self.parent_path() / KUVO3_CLI_MAPS_INSTALLED_DIR / KUVO3_CLI_MAPS_NAME).lexically_normal()};
        // A successful execv discards this process's memory, stdio buffers included, so text still
        // waiting in them would be lost without these flushes.
        std::fflush(stdout);
        std::fflush(stderr);
        for (const std::filesystem::path& full : places) {
            // A return from execv always means failure, so no result is tested. errno is copied at
            // once, because building the message below makes calls that may change it.
            execv(full.c_str(), argv);
            const int exec_error = errno;
            // The reasons add up over the places, separated by "; ". With the program missing from
            // both, the message holds both paths, each with its own error text; with a file beside
            // kuvo3-cli that is not executable, it holds that one only.
            reason += (reason.empty() ? "" : "; ") + kuvo3::DisplayPath(full) + ": " + std::strerror(exec_error);
            // One beside kuvo3-cli that cannot be run is the one meant: no further look.
            if (exec_error != ENOENT) break;
        }
    }
    std::fprintf(stderr,
                 "kuvo3-cli: --map, --join-parts, --validate, --calibrate, --export and --stands are run by "
                 KUVO3_CLI_MAPS_NAME
                 ", which belongs in the folder of kuvo3-cli (or in " KUVO3_CLI_MAPS_INSTALLED_DIR
                 " from it) and cannot be started: %s\n",
                 reason.c_str());
    return kExitFailed;
}
#endif

}  // namespace

// Works in four stages: parse the options, refuse combinations that do not belong together, run a
// mode that needs no step (validation, export, stand totals, calibration, join) and return, or
// else run Step 1 and the steps after it. The usage checks come before any work, so a command
// refused with exit code 2 has read no data and written no file.
int main(int argc, char** argv) {
    CLI::App app{kDescription, "kuvo3-cli"};
    app.set_version_flag("--version", std::string(KUVO3_CLI_MAPS ? "kuvo3-cli-maps " : "kuvo3-cli ") + KUVO3_VERSION,
                         "Print the version and exit");
    // An optional tells an option that was not given from one given with some value; the defaults
    // that depend on the root can be filled in only after the root is resolved.
    std::optional<std::string> root_option;
    std::string dtm;
    bool step2 = false;
    bool step3 = false;
    // 0 stands for "not given" and leaves the number of threads to the run. The range check on
    // --jobs looks only at a typed value, so 0 cannot be asked for on the command line.
    std::size_t jobs = 0;
    std::size_t tile_cache_mb = 1024;
    bool whole_plots = false;
    bool map = false;
    bool join_parts = false;
    kuvo3::MapOptions map_options;
    std::optional<std::string> extent;
    std::optional<std::string> part;
    std::optional<std::string> maps_dir;
    app.add_option("--root", root_option, "Folder that stands for drive c: (default: $KUVO3_ROOT, else the current folder)");
    CLI::Option* dtm_option =
        app.add_option("--dtm", dtm, "Terrain header file (.hdr) for Step 1 (required unless --validate or --join-parts)");
    CLI::Option* step2_option = app.add_flag("--step2", step2, "Run Step 2 (plot heights) after Step 1");
    CLI::Option* step3_option = app.add_flag("--step3", step3, "Run Step 3 (estimation) after Step 1");

    std::string field_table;
    std::optional<std::string> id_column;
    std::optional<std::string> columns;
    std::optional<std::string> results_file;
    std::optional<std::string> report_dir;
    // CLI11 makes an exclusion hold in both directions, so each mode option needs to name only the
    // options declared before it. A clash is raised by app.parse and ends as a usage error.
    CLI::Option* validate_option =
        app.add_option("--validate", field_table, "Field table (CSV) to validate the results file against; no step runs")
            ->excludes(dtm_option)
            ->excludes(step2_option)
            ->excludes(step3_option);
    std::string calibrate_table;
    CLI::Option* calibrate_option =
        app.add_option("--calibrate", calibrate_table,
                       "Field table (CSV) to calibrate the stand models on, with the plots' features; no step runs")
            ->excludes(dtm_option)
            ->excludes(step2_option)
            ->excludes(step3_option)
            ->excludes(validate_option);
    std::string export_file;
    // --validate is deliberately absent from this list: the two may be given together, and main
    // then runs the validation first and the export after it.
    CLI::Option* export_option =
        app.add_option("--export", export_file,
                       "Write the results file's plots to this .gpkg, .shp, .geojson or .csv file, in the survey's "
                       "coordinates (with --validate, the field values joined too); no step runs")
            ->excludes(dtm_option)
            ->excludes(step2_option)
            ->excludes(step3_option)
            ->excludes(calibrate_option);
    std::string stands_file;
    std::optional<std::string> stand_id;
    CLI::Option* stands_option =
        app.add_option("--stands", stands_file,
                       "Sum the maps over the stand polygons of this vector file into stands.csv and stands.gpkg in "
                       "the maps folder; no step runs")
            ->excludes(dtm_option)
            ->excludes(step2_option)
            ->excludes(step3_option)
            ->excludes(validate_option)
            ->excludes(calibrate_option)
            ->excludes(export_option);
    app.add_option("--stand-id", stand_id, "Stand totals: the stand file's id field (default: a usual name, else the feature id)")
        ->needs(stands_option);
    CLI::Option* id_option =
        app.add_option("--id", id_column, "Validation, calibration: the field table's plot number column (default: the first)");
    CLI::Option* columns_option = app.add_option(
        "--columns", columns, "Validation, calibration: Vol=COL,G=COL,N=COL,HGM=COL,DGM=COL (any subset)");
    std::optional<std::string> features_file;
    std::optional<std::string> models_file;
    std::optional<std::string> models_out;
    app.add_option("--features", features_file,
                   "Step 3: also write each plot's laser features to this CSV file; calibration, export: the "
                   "features to read (default ROOT/data/kuvo3_features.csv)");
    CLI::Option* models_option =
        app.add_option("--models", models_file, "Models file (from --calibrate) for Step 3 and the map instead of the fixed models; with --validate, compared with them");
    app.add_option("--models-out", models_out, "Calibration: the models file to write (default ROOT/data/kuvo3_models.txt)")
        ->needs(calibrate_option);
    // Calibration takes no models file among its options, so without this exclusion a given
    // --models would be silently ignored.
    models_option->excludes(calibrate_option);
    CLI::Option* results_option =
        app.add_option("--results", results_file,
                       "Validation, export: results file (default: ROOT/data/Regression_results.txt)");
    app.add_option("--report-dir", report_dir, "Validation: report folder (default: ROOT/validation)")
        ->needs(validate_option);
    app.add_option("--jobs", jobs,
                   "Threads for Step 3 and the map run (default: one per core); the output does not depend on it")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}));
    // Unlike --jobs, 0 is a valid value here. The upper bound keeps the later conversion to bytes
    // within a 64-bit size: 2^30 MB shifted left by 20 is 2^50 bytes.
    app.add_option("--tile-cache-mb", tile_cache_mb,
                   "Memory for pulse tiles kept for later plots in Step 3, in MB (default: 1024; 0 keeps none)")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1} << 30));
    auto* whole_option = app.add_flag("--whole-plots", whole_plots,
                 "Step 3 gathers each plot from every tile its circle reaches, not only the centre's tile "
                 "(the default on a root made by kuvo3-import)");
    // With neither this flag nor --whole-plots, the root decides which way Step 3 gathers its
    // plots. Both flags together are refused while parsing, so the later expression never has to
    // settle a contradiction.
    bool centre_tile_only = false;
    app.add_flag("--centre-tile-only", centre_tile_only,
                 "Step 3 reads only the tile of each plot's centre, also on a root made by kuvo3-import")
        ->excludes(whole_option);
    app.add_flag("--map", map, "Make maps of the five estimates after Step 1 (and Steps 2/3 when flagged)");
    CLI::Option* cell_option = app.add_option("--cell", map_options.cell, "Map cell size in metres, 5 to 100, dividing 100 (default 20)");
    app.add_option("--extent", extent, "Map area X0,Y0,X1,Y1 in metres, in the maps' coordinates (default: every tile in the tile folder)");
    app.add_option("--maps-dir", maps_dir, "Folder of the maps (default ROOT/maps)");
    CLI::Option* crs_option = app.add_option("--crs", map_options.crs, "Coordinate system written into the maps, such as EPSG:3067 (default: the one import.txt records, if any)");
    app.add_option("--part", part, "Make only band K of N bands of tile rows, under MAPS_DIR/part-K-of-N");
    std::size_t map_memory_mb = kuvo3::kDefaultMapMemoryMb;
    app.add_option("--memory-mb", map_memory_mb,
                   "Memory for the pulse tiles a map run holds, in MB (default 2048); a smaller budget maps the "
                   "area in narrower blocks of tile columns, the same pixels")
        ->check(CLI::Range(std::size_t{16}, std::size_t{1} << 30));
    app.add_flag("--join-parts", join_parts, "Only join the map parts in --maps-dir into VRT mosaics");
    // Arguments that are not options are collected, so that an unknown option names
    // itself before a missing --dtm is reported.
    app.allow_extras();
    try {
        // CLI11 also throws for --help and --version. app.exit prints the fitting text and returns
        // 0 for those two; the various nonzero codes it has for real errors are all folded into
        // the one usage code.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitCompleted : kExitUsage;
    }
    // Only the first leftover is reported. "--stpe2" is called an unknown option and "plots.txt"
    // an unexpected argument; the test for an empty string comes before first[0] is looked at,
    // since an empty argument is possible too.
    if (const auto extras = app.remaining(); !extras.empty()) {
        const std::string& first = extras.front();
        return UsageError((!first.empty() && first[0] == '-' ? "unknown option " : "unexpected argument ") +
                          kuvo3::MessageItem(first));
    }
    // The exclusions among the mode options do not cover --join-parts, so it is checked by hand
    // here and in several of the conditions below. A new option that makes no sense with a join
    // needs its own test.
    if (join_parts && (step2 || step3 || map || !dtm.empty())) {
        return UsageError("--join-parts runs no step: give it alone with --maps-dir (and --root)");
    }
    // The count says whether the option was given, whatever its value, so an empty file name still
    // selects the mode and does not fall back to running the steps.
    const bool validating = validate_option->count() > 0;
    const bool exporting = export_option->count() > 0;
    if (results_option->count() > 0 && !validating && !exporting) {
        return UsageError("--results belongs to --validate or --export");
    }
    // --features is not refused, because the export reads that file. --models is refused even when
    // --validate is given too, so the comparison of models and the export take two separate
    // commands.
    if (exporting && (map || join_parts || models_file)) {
        return UsageError("--export runs no step: give it with --root, and --results or --crs if need be");
    }
    const bool calibrating = calibrate_option->count() > 0;
    const bool stand_totals = stands_option->count() > 0;
    // The step options and the other modes were already excluded while parsing; this covers the
    // rest. --cell and --crs are asked for their count because they write straight into
    // map_options, where a default value cannot be told from a typed one.
    if (stand_totals && (map || join_parts || models_file || features_file || extent || part || cell_option->count() > 0 ||
                         crs_option->count() > 0 || whole_plots || centre_tile_only)) {
        return UsageError("--stands runs no step: give it with --root or --maps-dir, and --stand-id if need be");
    }
    if (!validating && !calibrating && (id_option->count() > 0 || columns_option->count() > 0)) {
        return UsageError("--id and --columns belong to --validate or --calibrate");
    }
    // Validation uses the features only to compare models. With --export the same file has a
    // second reader, the export, so there it may stand without --models.
    if (validating && !exporting && features_file && !models_file) {
        return UsageError("with --validate, --features is read for --models: give --models too");
    }
    if (join_parts && (features_file || models_file)) return UsageError("--join-parts takes neither --features nor --models");
    // --dtm is not marked as required in CLI11, because the modes that run no step do without it.
    // The condition therefore lists each of those modes, and a new one has to be added here.
    if (!join_parts && !validating && !calibrating && !exporting && !stand_totals && dtm.empty()) {
        return UsageError("--dtm is required");
    }
    // The extent, the part and the cell size are checked in both builds, so a bad value is refused
    // before kuvo3-cli hands over, and before a long Step 1 has run.
    if (extent) {
        auto parsed = kuvo3::ParseMapExtent(*extent);
        if (!parsed) return UsageError(parsed.error());
        map_options.extent = *parsed;
    }
    if (part) {
        auto parsed = kuvo3::ParseMapPart(*part);
        if (!parsed) return UsageError(parsed.error());
        map_options.part = *parsed;
    }
    // Checked with or without --map; the default passes. By the rule in the help text 20 is
    // accepted, as five cells fill 100 m, while 30 lies in the range but does not divide 100.
    if (auto cell = kuvo3::CheckMapCell(map_options.cell); !cell) return UsageError(cell.error());

    // A reader of the status lines that goes away (kuvo3-cli ... | head) must not end the
    // run: writes then fail and the status lines stop. A file size limit likewise makes a
    // write fail, which the steps report, instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    kuvo3::ReleaseLargeBlocksPromptly();
#if !KUVO3_CLI_MAPS
    // Has to come after the usage checks above, so that kuvo3-cli reports those errors itself. The
    // other program parses the same arguments again from the start; signals set to be ignored stay
    // ignored across execv.
    if (map || join_parts || validating || calibrating || exporting || stand_totals) return HandOverToMaps(argv);
#endif
    // Must stand before the --features check. "--dtm A.hdr --features F" names no step, so step3
    // becomes true here and the command passes; with --step2 alone step3 stays false and the
    // command is refused. The modes that run no step may get both flags set as well, but they
    // return before the steps.
    if (!step2 && !step3 && !map) step2 = step3 = true;
    if (features_file && !step3 && !calibrating) return UsageError("--features is written by Step 3: give --step3 too");

    // The root only supplies default locations below. A path the user typed for --results,
    // --features, --maps-dir and the like is used as it is, so a relative one counts from the
    // current folder and not from the root.
    const std::filesystem::path root = kuvo3::ResolveRoot(root_option);
#if KUVO3_CLI_MAPS
    if (validating) {
        kuvo3::validation::ValidateOptions options;
        options.field_table = field_table;
        options.id_column = id_column;
        options.columns = columns;
        options.results_file = results_file ? std::filesystem::path(*results_file) : root / "data" / "Regression_results.txt";
        options.report_dir = report_dir ? std::filesystem::path(*report_dir) : root / "validation";
        if (models_file) options.models_file = *models_file;
        options.features_file = features_file ? std::filesystem::path(*features_file) : root / "data" / "kuvo3_features.csv";
        // The outcome is kept and not returned at once, because an export may follow. A validation
        // that did not complete ends the program here, and nothing is exported.
        const int validated = static_cast<int>(kuvo3::validation::RunValidation(options, stdout, stderr));
        // With --export, the plots are exported with their field values once the report is written.
        if (!exporting || validated != kExitCompleted) return validated;
    }
    // Reached either with --export alone or after a completed validation; both read the same
    // results file, since the default path is built in the same way.
    if (exporting) {
        kuvo3::ExportOptions options{
            root, results_file ? std::filesystem::path(*results_file) : root / "data" / "Regression_results.txt",
            export_file, map_options.crs,
            features_file ? std::filesystem::path(*features_file) : root / "data" / "kuvo3_features.csv"};
        // The field table is joined only when --validate named one. It goes with the same id and
        // column choices as the validation, so that the exported field values match the report.
        if (validating) options.field = kuvo3::ExportFieldTable{field_table, id_column, columns};
        const auto exported = kuvo3::ExportPlots(options);
        if (!exported) {
            std::fprintf(stderr, "%s\n", exported.error().c_str());
            return kExitFailed;
        }
        // The strings whose c_str() is passed are temporaries. They live until the end of the
        // whole printf statement, so they must be built inside it and not in an earlier statement
        // that keeps only the pointer.
        std::printf("Exported %zu plots to %s (%s).\n", exported->plots, kuvo3::DisplayPath(export_file).c_str(),
                    exported->crs ? ("coordinate system " + kuvo3::QuotedMessageItem(*exported->crs)).c_str()
                                  : "no coordinate system known; give one with --crs");
        return kExitCompleted;
    }
    if (stand_totals) {
        const kuvo3::StandTotalsOptions options{stands_file, stand_id,
                                                maps_dir ? std::filesystem::path(*maps_dir) : root / "maps"};
        const auto written = kuvo3::WriteStandTotals(options);
        if (!written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return kExitFailed;
        }
        std::printf("Stand totals of %zu %s written to %s and %s.\n", written->stands,
                    written->stands == 1 ? "stand" : "stands", kuvo3::DisplayPath(written->csv).c_str(),
                    kuvo3::DisplayPath(written->geopackage).c_str());
        return kExitCompleted;
    }
    // Returns before the models are set up below: a calibration writes a models file and never
    // uses --models. It excludes the other modes while parsing, so its place after them does not
    // matter.
    if (calibrating) {
        const kuvo3::calibration::CalibrateOptions options{
            calibrate_table, id_column, columns,
            features_file ? std::filesystem::path(*features_file) : root / "data" / "kuvo3_features.csv",
            models_out ? std::filesystem::path(*models_out) : root / "data" / "kuvo3_models.txt"};
        return static_cast<int>(kuvo3::calibration::RunCalibration(options, stdout, stderr));
    }
#endif
    // The models of the estimates: the fixed ones unless a models file is given.
    kuvo3::StandModels models = kuvo3::FixedStandModels();
    // Read before Step 1, so that an unreadable models file ends the run at once and not after the
    // terrain model has been loaded.
    if (models_file) {
        auto read = kuvo3::ReadModelsFile(*models_file);
        if (!read) {
            std::fprintf(stderr, "%s\n", read.error().c_str());
            return kExitFailed;
        }
        models = std::move(*read);
        // True when no entry of calibrated is false. With one model left uncalibrated the search
        // stops at it, and the status line adds that the others are fixed.
        const bool all = std::find(models.calibrated.begin(), models.calibrated.end(), false) == models.calibrated.end();
        std::printf("Stand models from %s: calibrated %s%s\n", models_file->c_str(),
                    kuvo3::CalibratedNames(models).c_str(), all ? "" : "; the others fixed");
    }
    // On a terminal the status line is redrawn in place; in a pipe or a file each status becomes a
    // line of its own, as carriage returns would only clutter it. The map's progress output
    // follows the same choice.
    const bool terminal = isatty(fileno(stdout)) != 0;
    kuvo3::ConsoleUi ui(stdout, stderr, terminal);
    map_options.maps_dir = maps_dir ? std::filesystem::path(*maps_dir) : root / "maps";
    // The narrowing is harmless, because --jobs is at most 1024 and is 0 when not given.
    map_options.jobs = static_cast<std::int32_t>(jobs);
    // Megabytes to bytes: the smallest budget, 16, becomes 16 << 20 = 16,777,216 bytes.
    map_options.memory_bytes = map_memory_mb << 20;
    map_options.progress = stdout;
    map_options.progress_terminal = terminal;
    // Only the address is kept, so models has to stay alive and in place until the last map run;
    // as a local of main it does.
    map_options.models = &models;
    kuvo3::TerrainModel model;

    // A step that runs out of memory where no reader caught it ends with a message, never
    // with an uncaught exception.
    const auto finished = [&](const char* step, auto&& run) {
        // Starts as Failed, so a run cut short by bad_alloc counts as failed without further code.
        // An interrupted step also gives false, since only Completed gives true, and the program
        // then exits with 1.
        kuvo3::StepOutcome outcome = kuvo3::StepOutcome::Failed;
        try {
            outcome = run();
        } catch (const std::bad_alloc&) {
            ui.ShowMessage(std::string("There is not enough memory to finish ") + step + ".");
        }
        ui.FinishStatusLine();
        return outcome == kuvo3::StepOutcome::Completed;
    };

#if KUVO3_CLI_MAPS
    // Placed after the other modes because the join reports through ui and finished, which exist
    // only from here on. It needs no terrain model and returns before Step 1.
    if (join_parts) {
        return finished("the join", [&] { return kuvo3::JoinMapParts(map_options.maps_dir, ui); }) ? kExitCompleted
                                                                                                 : kExitFailed;
    }
#endif
#if KUVO3_CLI_MAPS
    // A map made alone reads the terrain model over its pixels' window only: a part of a
    // large survey then holds its own piece of the model, not the whole.
    if (map && !step2 && !step3) {
        kuvo3::ReleaseMegabyteBlocksPromptly();
        // An empty result is not treated as an error: control falls through to the full load
        // below, and the map is then made by the MapRun call at the end.
        if (const auto window = kuvo3::MapTerrainWindow(root, map_options)) {
            if (!finished("Step 1", [&] { return kuvo3::LoadZmodelWindow(dtm, root, *window, model, ui); })) {
                return kExitFailed;
            }
            return finished("the map run", [&] { return kuvo3::MapRun(model, root, map_options, ui); }) ? kExitCompleted
                                                                                                         : kExitFailed;
        }
    }
#endif
    // Step 1 fills model, and the steps after it only work once it is loaded. Each line returns at
    // the first failure, so a later step never runs on what a failed one left behind.
    if (!finished("Step 1", [&] { return kuvo3::LoadZmodel(dtm, root, model, ui); })) return kExitFailed;
    if (step2 && !finished("Step 2", [&] { return kuvo3::WritePlotHeights(model, root, ui); })) return kExitFailed;
    if (step3) {
        // EstimationRun needs somewhere to put its plots; nothing here reads them afterwards, as
        // the output goes to the files.
        kuvo3::Plots plots;
        kuvo3::EstimationOptions options;
        options.jobs = jobs;
        // The default of 1024 MB becomes 1024 << 20 = 1,073,741,824 bytes, and 0 stays 0.
        options.tile_cache_bytes = tile_cache_mb << 20;
        // --whole-plots decides at once. Otherwise --centre-tile-only gives false without looking
        // at the root, and with neither flag the answer depends on whether the root holds the
        // import record.
        options.whole_plots = whole_plots || (!centre_tile_only && kuvo3::WholePlotsByDefault(root));
        if (features_file) options.features_file = *features_file;
        options.models = &models;
        kuvo3::EstimationNotes notes;
        if (!finished("Step 3", [&] { return kuvo3::EstimationRun(model, root, ui, plots, options, &notes); })) {
            return kExitFailed;
        }
        // A remark and not a failure: it goes to standard error, apart from the status lines, and
        // leaves the exit code alone. No note comes back when the count in notes is 0.
        if (const auto note = kuvo3::CentreTileOnlyNote(notes, "--whole-plots")) {
            std::fprintf(stderr, "kuvo3-cli: %s\n", note->c_str());
        }
    }
#if KUVO3_CLI_MAPS
    // Reached when the map was asked for together with Step 2 or 3, or when no terrain window was
    // found; it works on the whole model loaded above.
    if (map && !finished("the map run", [&] { return kuvo3::MapRun(model, root, map_options, ui); })) return kExitFailed;
#endif
    return kExitCompleted;
}
