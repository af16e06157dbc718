/*
 * Builds the input set in one pass, from the ground through the forest and plots to the laser
 * pulses, and writes each part once it is ready. Ground, stands and trees are made once and shared
 * by the later steps, so the plot truth and the pulses describe the same forest. Pulses wait in
 * memory per tile and are written a row at a time. The first failed check, folder or write ends
 * the run with its message, leaving earlier files in place.
 */
#include "tools/sample/sample_generator.h"

#include <cmath>
#include <map>
#include <string>
#include <system_error>

#include "pulses/tile_file.h"
#include "tools/sample/plot_layout.h"
#include "tools/sample/pulse_simulation.h"
#include "tools/sample/sample_random.h"
#include "tools/sample/terrain_surface.h"
#include "tools/sample/text_outputs.h"
#include "tools/sample/tile_output.h"
#include "tools/sample/tree_index.h"

namespace kuvo3::sample {

namespace {

constexpr std::uint64_t kPulseStream = 0x70756c736573ULL;  // "pulses"

// Counts every file written.
struct FileCounter {
    GenerationSummary* summary;

    // Counts a file and its bytes after a successful write, so the totals match what the run
    // reports as written. Writes that bypass this method would be missing from the summary.
    Result<std::size_t> Write(const std::filesystem::path& path, std::string_view bytes) {
        auto written = WriteWholeFile(path, bytes);
        if (written) {
            ++summary->files;
            summary->bytes += *written;
        }
        return written;
    }
};

// Means are formed from sums per stand type. Trees in the band around the area are skipped, with
// the west and south edges counted in and the east and north edges out. A type without trees keeps
// zero means.
void SummariseStands(const std::vector<Tree>& trees, const SampleArea& area, const std::vector<PlotTruth>& truths,
                     GenerationSummary& summary) {
    std::array<double, kStandTypes.size()> sum_h{};
    std::array<double, kStandTypes.size()> sum_g{};
    std::array<double, kStandTypes.size()> sum_gh{};
    for (const Tree& t : trees) {
        if (t.x < area.min_x || t.x >= area.max_x || t.y < area.min_y || t.y >= area.max_y) continue;
        // The enum value serves as the array index, so StandType has to stay numbered from 0
        // without gaps.
        const auto k = static_cast<std::size_t>(t.stand);
        const double g = BasalAreaM2(t.diameter_cm);
        ++summary.stand_types[k].trees;
        sum_h[k] += t.height;
        sum_g[k] += g;
        sum_gh[k] += g * t.height;
    }
    for (std::size_t k = 0; k < kStandTypes.size(); ++k) {
        StandTypeSummary& s = summary.stand_types[k];
        if (s.trees > 0) s.mean_height = sum_h[k] / static_cast<double>(s.trees);
        if (sum_g[k] > 0) s.hgm = sum_gh[k] / sum_g[k];
    }
    for (const PlotTruth& t : truths) ++summary.stand_types[static_cast<std::size_t>(t.stand)].plots;
}

// Returns the number that first reaches a second line, in file order. Plot numbers start at 1, so
// 0 can mean that none repeats.
std::int32_t RepeatedNumber(const std::vector<PlotCentre>& plots) {
    std::map<std::int32_t, int> seen;
    for (const PlotCentre& p : plots) {
        if (++seen[p.number] == 2) return p.number;
    }
    return 0;
}

}  // namespace

Result<GenerationSummary> GenerateSample(const SampleOptions& options) {
    if (auto problem = CheckOptions(options)) return Failure{*problem};
    const SampleArea area = AreaOf(options);
    const std::filesystem::path& root = options.root;
    const std::filesystem::path tile_folder = root / kTileFolderPath;
    std::error_code ec;
    // The plot location file needs no entry here: its folder, data, is a parent of the tile folder
    // and is created with it.
    for (const auto& folder : {root / "dtm", tile_folder, root / "truth"}) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return Failure{"cannot create " + folder.string() + ": " + ec.message()};
    }

    GenerationSummary summary;
    FileCounter files{&summary};

    // The ground and its terrain model.
    const GroundSurface ground = MakeGroundSurface(options.seed, area);
    const TerrainGrid grid = BuildTerrainGrid(ground, area, options.cell_size);
    summary.ncols = grid.ncols;
    summary.nrows = grid.nrows;
    if (auto w = files.Write(root / kTerrainHeaderPath, TerrainHeaderText(grid, kTerrainRasterName)); !w) {
        return Failure{w.error()};
    }
    if (auto w = files.Write(root / "dtm" / kTerrainRasterName, TerrainRasterBytes(grid)); !w) {
        return Failure{w.error()};
    }

    // The forest, the plots and their truth.
    const StandMap stands = MakeStandMap(options.seed, area);
    // The order follows the data: trees need the stands and the ground, and the truths need the
    // plots and the trees.
    const std::vector<Tree> trees = GrowForest(options.seed, area, stands, ground);
    const std::vector<PlotCentre> plots = LayOutPlots(options.seed, area, options.plots_per_tile);
    const std::vector<PlotTruth> truths = PlotTruths(plots, trees, stands);
    summary.plot_lines = static_cast<std::int32_t>(plots.size());
    summary.repeated_plot_number = RepeatedNumber(plots);
    SummariseStands(trees, area, truths, summary);
    for (const auto& [path, text] : {std::pair{kPlotLocationPath, PlotLocationText(plots)},
                                     std::pair{kPlotTruthPath, PlotTruthText(truths)},
                                     std::pair{kTreesPath, TreesText(trees)}}) {
        if (auto w = files.Write(root / path, text); !w) return Failure{w.error()};
    }

    // The pulses, aimed tile by tile and filed by the tile of their first echo. A first echo
    // lies at most a few metres from its aim point, so a row of tiles is complete once the
    // row above it has been aimed.
    const TreeIndex index = BuildTreeIndex(trees);
    // Holds pointers to the locals ground, trees and index, which must stay alive and in place
    // while pulses are simulated.
    PulseWorld world{&ground, &trees, &index, ScanGeometryFor(area)};
    PulseScratch scratch;
    const auto tile_count = static_cast<std::size_t>(area.tiles_x) * static_cast<std::size_t>(area.tiles_y);
    std::vector<std::vector<SimulatedPulse>> tiles(tile_count);
    // The same number of pulses is aimed at each tile: 8 per m2 on a 100 m tile gives 80000.
    const auto per_tile = static_cast<std::int64_t>(std::llround(options.pulses_per_m2 * kTileSize * kTileSize));
    std::int32_t written_rows = 0;

    // Writes one finished row of tiles and closes it to further pulses. Echo statistics are taken
    // here, so dropped pulses do not enter them.
    auto flush_row = [&](std::int32_t row) -> Result<std::size_t> {
        std::size_t bytes = 0;
        for (std::int32_t col = 0; col < area.tiles_x; ++col) {
            auto& pulses = tiles[static_cast<std::size_t>(row * area.tiles_x + col)];
            for (const SimulatedPulse& p : pulses) {
                ++summary.echo_cases[static_cast<std::size_t>(EchoCaseOf(p.first.range, p.last.range))];
                if (p.first.range != p.last.range) ++summary.multi_echo_pulses;
            }
            summary.pulses += static_cast<std::int64_t>(pulses.size());
            const std::string name = TileFileName(area.first_column + col, area.first_row + row);
            auto w = files.Write(tile_folder / name, TileFileBytes(pulses));
            if (!w) return w;
            bytes += *w;
            // Swapping with an empty vector releases the memory, which clear would keep; this
            // holds the pulses in memory to about two rows of tiles.
            std::vector<SimulatedPulse>().swap(pulses);
            ++summary.tiles;
        }
        written_rows = row + 1;
        return bytes;
    };

    for (std::int32_t aim_row = 0; aim_row < area.tiles_y; ++aim_row) {
        for (std::int32_t aim_col = 0; aim_col < area.tiles_x; ++aim_col) {
            // Each aimed tile has its own stream, keyed by its running number, so its draws do not
            // depend on how many random numbers other tiles used.
            SampleRng rng(StreamSeed(options.seed, kPulseStream,
                                     static_cast<std::uint64_t>(aim_row * area.tiles_x + aim_col)));
            const double west = area.min_x + kTileSize * aim_col;
            const double south = area.min_y + kTileSize * aim_row;
            for (std::int64_t i = 0; i < per_tile; ++i) {
                const double aim_x = west + kTileSize * rng.Uniform01();
                const double aim_y = south + kTileSize * rng.Uniform01();
                const SimulatedPulse pulse = SimulatePulse(world, aim_x, aim_y, rng, scratch);
                // The echo can fall in a neighbouring column: a beam aimed 100 m from its flight
                // line drops 1000 m on the way, so it shifts 0.1 m sideways per metre of height.
                const std::int32_t col = TileColumnOf(pulse.first.x) - area.first_column;
                const std::int32_t row = TileRowOf(pulse.first.y) - area.first_row;
                // The test against written_rows keeps pulses out of rows whose files are already
                // written; one stored there would never reach a file.
                if (col < 0 || col >= area.tiles_x || row < written_rows || row >= area.tiles_y) {
                    ++summary.dropped_pulses;
                    continue;
                }
                tiles[static_cast<std::size_t>(row * area.tiles_x + col)].push_back(pulse);
            }
        }
        // Writing lags one row behind aiming: with 3 rows, row 0 is written after aiming row 1,
        // and row 1 after row 2.
        if (aim_row >= 1) {
            if (auto w = flush_row(aim_row - 1); !w) return Failure{w.error()};
        }
    }
    // The last row has no row after it to trigger its writing; with a single row this is the one
    // call.
    if (auto w = flush_row(area.tiles_y - 1); !w) return Failure{w.error()};
    return summary;
}

}  // namespace kuvo3::sample
