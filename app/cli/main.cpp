// kuvo3-cli: the batch command. Runs Step 1 on a given terrain header, then Step 2
// and/or Step 3, with status texts on standard output and messages on standard error.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "app/console_ui.h"
#include "app/estimation_run.h"
#include "maps/join_parts.h"
#include "maps/map_run.h"
#include "common/system_paths.h"
#include "pulses/plot_record.h"
#include "terrain/load_zmodel.h"
#include "terrain/write_plot_heights.h"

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
    "  Map     with --map: a raster of the five estimates over the whole area, every pixel a\n"
    "          virtual plot of r = 11.28 m centred on it (GeoTIFFs, quick-look PNGs and\n"
    "          summary.txt in ROOT/maps or --maps-dir); --part K/N makes one band of tile\n"
    "          rows, --join-parts (alone, no --dtm) mosaics the parts into VRTs.\n"
    "Step 1 always runs; with none of --step2, --step3, --map, Steps 2 and 3 both run.\n"
    "--whole-plots makes Step 3 gather each plot from every tile its circle reaches.\n"
    "\n"
    "The root stands for drive c: of the original file paths (c:\\data\\... is ROOT/data/...):\n"
    "--root DIR, else the environment variable KUVO3_ROOT, else the current folder.\n"
    "A raster path in the header with a drive letter or a leading backslash maps to the\n"
    "root; a relative raster path is relative to the header's folder.\n"
    "\n"
    "Exit codes: 0 every step ran to its end, 1 a failure ended a step early, 2 usage error.";

bool JoinFinished(kuvo3::ConsoleUi& ui, kuvo3::StepOutcome outcome) {
    ui.FinishStatusLine();
    return outcome == kuvo3::StepOutcome::Completed;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{kDescription, "kuvo3-cli"};
    std::optional<std::string> root_option;
    std::string dtm;
    bool step2 = false;
    bool step3 = false;
    bool whole_plots = false;
    bool map = false;
    bool join_parts = false;
    kuvo3::MapOptions map_options;
    std::optional<std::string> extent;
    std::optional<std::string> part;
    std::optional<std::string> maps_dir;
    app.add_option("--root", root_option, "Folder that stands for drive c: (default: $KUVO3_ROOT, else the current folder)");
    app.add_option("--dtm", dtm, "Terrain header file (.hdr) for Step 1 (needed unless --join-parts)");
    app.add_flag("--step2", step2, "Run Step 2 (plot heights) after Step 1");
    app.add_flag("--step3", step3, "Run Step 3 (estimation) after Step 1");
    app.add_flag("--whole-plots", whole_plots,
                 "Step 3 gathers each plot from every tile its circle reaches, not only the centre's tile");
    app.add_flag("--map", map, "Make maps of the five estimates after Step 1 (and Steps 2/3 when flagged)");
    app.add_option("--cell", map_options.cell, "Map cell size in metres, 5 to 100, dividing 100 (default 20)");
    app.add_option("--extent", extent, "Map area X0,Y0,X1,Y1 in metres (default: every tile in the tile folder)");
    app.add_option("--maps-dir", maps_dir, "Folder of the maps (default ROOT/maps)");
    app.add_option("--crs", map_options.crs, "Coordinate system written into the maps, such as EPSG:3067");
    app.add_option("--jobs", map_options.jobs, "Threads of the map run (default: one per core)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--part", part, "Make only band K of N bands of tile rows, under MAPS_DIR/part-K-of-N");
    app.add_flag("--join-parts", join_parts, "Only join the map parts in --maps-dir into VRT mosaics");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitCompleted : kExitUsage;
    }
    const std::filesystem::path root = kuvo3::ResolveRoot(root_option);
    const bool terminal = isatty(fileno(stdout)) != 0;
    kuvo3::ConsoleUi ui(stdout, stderr, terminal);
    map_options.maps_dir = maps_dir ? std::filesystem::path(*maps_dir) : root / "maps";
    if (join_parts) {
        if (step2 || step3 || map || !dtm.empty()) {
            std::fprintf(stderr, "--join-parts runs no step: give it alone with --maps-dir (and --root).\n");
            return kExitUsage;
        }
        return JoinFinished(ui, kuvo3::JoinMapParts(map_options.maps_dir, ui)) ? kExitCompleted : kExitFailed;
    }
    if (dtm.empty()) {
        std::fprintf(stderr, "--dtm is required (the terrain header for Step 1).\n");
        return kExitUsage;
    }
    if (extent) {
        auto parsed = kuvo3::ParseMapExtent(*extent);
        if (!parsed) {
            std::fprintf(stderr, "%s\n", parsed.error().c_str());
            return kExitUsage;
        }
        map_options.extent = *parsed;
    }
    if (part) {
        auto parsed = kuvo3::ParseMapPart(*part);
        if (!parsed) {
            std::fprintf(stderr, "%s\n", parsed.error().c_str());
            return kExitUsage;
        }
        map_options.part = *parsed;
    }
    if (auto cell = kuvo3::CheckMapCell(map_options.cell); !cell) {
        std::fprintf(stderr, "%s\n", cell.error().c_str());
        return kExitUsage;
    }
    map_options.progress = stdout;
    map_options.progress_terminal = terminal;
    if (!step2 && !step3 && !map) step2 = step3 = true;
    kuvo3::TerrainModel model;

    const auto finished = [&](kuvo3::StepOutcome outcome) {
        ui.FinishStatusLine();
        return outcome == kuvo3::StepOutcome::Completed;
    };

    if (!finished(kuvo3::LoadZmodel(dtm, root, model, ui))) return kExitFailed;
    if (step2 && !finished(kuvo3::WritePlotHeights(model, root, ui))) return kExitFailed;
    if (step3) {
        kuvo3::Plots plots;
        kuvo3::EstimationOptions estimation_options;
        estimation_options.whole_plots = whole_plots;
        if (!finished(kuvo3::EstimationRun(model, root, ui, plots, estimation_options))) return kExitFailed;
    }
    if (map && !finished(kuvo3::MapRun(model, root, map_options, ui))) return kExitFailed;
    return kExitCompleted;
}
