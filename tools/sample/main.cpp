// kuvo3-sample: writes a simulated, reproducible input set (terrain model, pulse tiles,
// plot location file and the plots' truth) under a root folder.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/sample/sample_generator.h"
#include "tools/sample/tile_output.h"

namespace {

// The usage code covers both a command line that does not parse and option values that
// CheckOptions rejects; the failed code is kept for a generation that started and returned an
// error.
constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kDescription =
    "kuvo3-sample - writes a simulated input set for the KUVO3 LiDAR estimator.\n"
    "\n"
    "A forest of stands (young dense, mature, sparse old, clearing) on gentle terrain is\n"
    "scanned by near-vertical laser beams. Written under ROOT:\n"
    "  dtm/sample.hdr, dtm/sample.bin         terrain header and float32 raster\n"
    "  data/als2004/repros/bin/CCC_RRR.bin    pulse tiles (100 m), from tile 010_020 on\n"
    "  data/kuvo3_alat.txt                    plot location file (one plot number twice)\n"
    "  truth/plots_truth.csv                  the simulated trees' totals per plot line\n"
    "  truth/trees.csv                        every simulated tree\n"
    "The same options always give byte-identical files.";

}  // namespace

// Values flow in three layers: the chosen preset fills the options, any option given by hand
// replaces its field, and the merged set is checked before anything is written. Errors go to
// stderr, the summary to stdout.
int main(int argc, char** argv) {
    CLI::App app{kDescription, "kuvo3-sample"};
    app.set_version_flag("--version", std::string("kuvo3-sample ") + KUVO3_VERSION, "Print the version and exit");
    std::string root;
    std::string preset = "small";
    // These stay empty unless the option is given, so a value typed by hand can be told from one
    // left to the preset, even when both are equal.
    std::optional<std::uint64_t> seed;
    std::optional<std::int32_t> tiles_x;
    std::optional<std::int32_t> tiles_y;
    std::optional<double> density;
    std::optional<double> cell_size;
    std::optional<std::int32_t> plots_per_tile;
    app.add_option("--root", root, "Folder to write the input set into")->required();
    // The figures in this help text are typed by hand and have to follow PresetOptions. The member
    // check turns an unknown name into a parse error.
    app.add_option("--preset", preset,
                   "small: 2 x 2 tiles, 8 pulses/m2, 4 plots per tile; large: 8 x 8 tiles, 9 pulses/m2, 3 plots per tile")
        ->check(CLI::IsMember({"small", "large"}))
        ->capture_default_str();
    app.add_option("--seed", seed, "Random seed (default 1)");
    app.add_option("--tiles-x", tiles_x, "Tiles from west to east (default from the preset)");
    app.add_option("--tiles-y", tiles_y, "Tiles from south to north (default from the preset)");
    app.add_option("--pulses-per-m2", density, "Pulse density (default from the preset)");
    app.add_option("--cell-size", cell_size, "Terrain cell size in m (default 1)");
    app.add_option("--plots-per-tile", plots_per_tile, "Plots per tile, 1 to 16 (default from the preset)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports help and version requests as parse exceptions too; exit prints the text
        // and returns 0 for those. Its various nonzero codes are folded into the usage code.
        const int code = app.exit(e);
        return code == 0 ? kExitCompleted : kExitUsage;
    }

    // Dereferenced without a test: it relies on the member check of --preset, so a new preset name
    // has to be added in both places.
    kuvo3::sample::SampleOptions options = *kuvo3::sample::PresetOptions(preset);
    options.root = root;
    if (seed) options.seed = *seed;
    if (tiles_x) options.tiles_x = *tiles_x;
    if (tiles_y) options.tiles_y = *tiles_y;
    if (density) options.pulses_per_m2 = *density;
    if (cell_size) options.cell_size = *cell_size;
    if (plots_per_tile) options.plots_per_tile = *plots_per_tile;
    // Checked after merging, since an override can clash with a preset value. GenerateSample
    // repeats the check, but a problem found there would end with the failed code instead of the
    // usage code.
    if (auto problem = kuvo3::sample::CheckOptions(options)) {
        std::fprintf(stderr, "kuvo3-sample: %s\n", problem->c_str());
        return kExitUsage;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto result = kuvo3::sample::GenerateSample(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "kuvo3-sample: %s\n", result.error().c_str());
        return kExitFailed;
    }
    const auto& s = *result;
    const kuvo3::sample::SampleArea area = kuvo3::sample::AreaOf(options);
    // The density printed below divides the pulses kept, not those aimed, by this area. For 2 x 2
    // tiles of 100 m it is 40000 m2, so 320000 aimed pulses with 400 dropped show as 7.99 per m2.
    const double area_m2 = (area.max_x - area.min_x) * (area.max_y - area.min_y);
    std::printf("kuvo3-sample: wrote %s (seed %llu) in %.2f s\n", options.root.string().c_str(),
                static_cast<unsigned long long>(options.seed), seconds);
    // The last name is inclusive, hence the minus 1: 2 x 2 tiles starting at 010_020 end at
    // 011_021.
    std::printf("  tiles:   %d (%d x %d, %s .. %s)\n", s.tiles, area.tiles_x, area.tiles_y,
                kuvo3::sample::TileFileName(area.first_column, area.first_row).c_str(),
                kuvo3::sample::TileFileName(area.first_column + area.tiles_x - 1, area.first_row + area.tiles_y - 1)
                    .c_str());
    std::printf("  pulses:  %lld (%.2f per m2), %.1f %% with several echoes, %lld left outside the tiles\n",
                static_cast<long long>(s.pulses), static_cast<double>(s.pulses) / area_m2,
                s.pulses > 0 ? 100.0 * static_cast<double>(s.multi_echo_pulses) / static_cast<double>(s.pulses) : 0.0,
                static_cast<long long>(s.dropped_pulses));
    std::printf("  echo selection:");
    for (std::size_t k = 0; k < kuvo3::sample::kEchoCaseCount; ++k) {
        std::printf(" %s %lld%s", std::string(kuvo3::sample::kEchoCaseNames[k]).c_str(),
                    static_cast<long long>(s.echo_cases[k]), k + 1 < kuvo3::sample::kEchoCaseCount ? "," : "\n");
    }
    std::printf("  terrain: %d x %d cells of %g m\n", s.ncols, s.nrows, options.cell_size);
    std::printf("  plots:   %d lines, plot %d on two lines\n", s.plot_lines, s.repeated_plot_number);
    // Both arrays share the index k because kStandTypes lists the types in the order of their enum
    // values, which SummariseStands uses as indices.
    for (std::size_t k = 0; k < kuvo3::sample::kStandTypes.size(); ++k) {
        const auto& t = s.stand_types[k];
        // StandTypeName returns a string_view, which need not end in a null, so it is copied into
        // a string for the %s.
        std::printf("  %-12s %7lld trees, mean height %5.2f m, HGM %5.2f m, %d plots\n",
                    std::string(kuvo3::sample::StandTypeName(kuvo3::sample::kStandTypes[k])).c_str(),
                    static_cast<long long>(t.trees), t.mean_height, t.hgm, t.plots);
    }
    std::printf("  files:   %d, %.1f MB\n", s.files, static_cast<double>(s.bytes) / 1e6);
    return kExitCompleted;
}
