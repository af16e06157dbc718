// The map run against its floors, on a tile set named by KUVO3_MAP_BENCH_ROOT (a root as
// kuvo3-sample writes it; bench/map_bench.sh makes one of 64 tiles x 25 pulses/m2):
//   ReadTileBytes      every tile file read once with plain reads (the I/O floor)
//   ReadNormalizeTiles every tile read and normalised once (what any map must do)
//   SortPixelSamples/20, /10  the sorting alone of every pixel's two samples as the
//                      statistics sort them (their heights above 2 m; each pixel's pulses
//                      gathered beforehand, untimed): the part of a map no faster gathering
//                      can remove
//   Map/20, Map/10     the whole map run at 20 m and 10 m cells (GeoTIFFs, no quick-looks)
// Without the variable every benchmark is skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <filesystem>
#include <vector>

#include "common/system_paths.h"
#include "common/user_interface.h"
#include "estimation/height_sort.h"
#include "estimation/height_statistics.h"
#include "maps/map_run.h"
#include "pulses/circle_query.h"
#include "pulses/circle_tiles.h"
#include "pulses/tile_file.h"
#include "maps/message_tally.h"
#include "pulses/normalized_tile.h"
#include "terrain/load_zmodel.h"

namespace kuvo3 {
namespace {

// Measures a whole map run beside the parts it is built from: reading the tile files, normalising
// them, and sorting each pixel's samples. Each benchmark takes its root from the environment and
// stops with an error when that is empty. The ones that need terrain share a model loaded once,
// and setup such as listing tiles or loading that model comes before the timed loop. The sorting
// benchmark keeps its own clock, because its gathering happens inside the loop; the others are
// measured by wall time.
std::filesystem::path BenchRoot() {
    const char* root = std::getenv("KUVO3_MAP_BENCH_ROOT");
    return root != nullptr ? std::filesystem::path(root) : std::filesystem::path();
}

// Keeps the .bin entries of the tile folder, in whatever order the directory gives them, so no
// caller may count on sorted tiles.
std::vector<std::filesystem::path> TileFiles(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> tiles;
    for (const auto& entry : std::filesystem::directory_iterator(MapSystemPath(kTileFolder, root, root))) {
        if (entry.path().extension() == ".bin") tiles.push_back(entry.path());
    }
    return tiles;
}

// The static is filled by the first call, and later calls ignore their argument. That holds here
// because every caller passes BenchRoot(), the same root throughout the process.
const TerrainModel& Model(const std::filesystem::path& root) {
    static const TerrainModel model = [&] {
        TerrainModel loaded;
        MessageTally ui;
        LoadZmodel(root / "dtm/sample.hdr", root, loaded, ui);
        return loaded;
    }();
    return model;
}

void ReadTileBytes(benchmark::State& state) {
    const auto root = BenchRoot();
    if (root.empty()) return state.SkipWithError("KUVO3_MAP_BENCH_ROOT is not set");
    const auto tiles = TileFiles(root);
    std::vector<char> buffer(std::size_t{8} << 20);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& tile : tiles) {
            const int fd = ::open(tile.c_str(), O_RDONLY);
            // A read may return fewer bytes than asked for, so the loop goes on until it gets 0 at
            // the end of the file or a negative result.
            for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += got;
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
}

void ReadNormalizeTiles(benchmark::State& state) {
    const auto root = BenchRoot();
    if (root.empty()) return state.SkipWithError("KUVO3_MAP_BENCH_ROOT is not set");
    const auto tiles = TileFiles(root);
    const TerrainModel& model = Model(root);
    // Every tile into the memory of the one before: no fresh memory from the system, the
    // least that reading and normalising can cost.
    NormalizedTile normalized;
    TileReadScratch scratch;
    for (auto _ : state) {
        for (const auto& tile : tiles) {
            auto read = ReadNormalizedTileInto(tile, model, normalized, scratch);
            if (!read) return state.SkipWithError(read.error().c_str());
            benchmark::DoNotOptimize(normalized);
        }
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
}

// Walks the pixels of the rectangle around all tiles, gathers each pixel's pulses off the clock,
// then times only the sorting of its first and last heights. The times add up to one figure per
// pass.
void SortPixelSamples(benchmark::State& state) {
    const auto root = BenchRoot();
    if (root.empty()) return state.SkipWithError("KUVO3_MAP_BENCH_ROOT is not set");
    const TerrainModel& model = Model(root);
    const double cell = static_cast<double>(state.range(0));
    // Every tile normalised once, kept by its name.
    std::map<TileKey, NormalizedTile> tiles;
    std::vector<unsigned char> buffer;
    for (const auto& path : TileFiles(root)) {
        const std::string stem = path.stem().string();
        auto tile = ReadNormalizedTile(path, model, buffer);
        if (!tile) return state.SkipWithError(tile.error().c_str());
        // The name's first three digits and the three after the separator form the key: 047_437
        // gives 47 and 437, since stoi reads a leading zero as decimal.
        tiles.emplace(TileKey{std::stoi(stem.substr(0, 3)), std::stoi(stem.substr(4, 3))}, std::move(*tile));
    }
    // West and south are the lowest tile indices, east and north one past the highest: a lone tile
    // in column 47 gives west 47 and east 48.
    std::int32_t west = INT32_MAX, east = 0, south = INT32_MAX, north = 0;
    for (const auto& [key, tile] : tiles) {
        west = std::min(west, key.column);
        east = std::max(east, key.column + 1);
        south = std::min(south, key.row);
        north = std::max(north, key.row + 1);
    }
    MessageTally ui;
    std::int64_t samples = 0;
    for (auto _ : state) {
        double seconds = 0;
        PlotHeights record;
        CircleScratch scratch;
        std::vector<float> first, last;
        std::vector<std::int32_t> order;
        std::vector<float> above;
        HeightSortScratch sort;
        // Pixel centres start half a cell inside the north-west corner. At 20 m, a 100 m tile has
        // centres 10, 30, 50, 70 and 90 m from its edge, so 25 pixels.
        for (double y = kTileOriginY + kTileSize * north - cell / 2; y > kTileOriginY + kTileSize * south; y -= cell) {
            for (double x = kTileOriginX + kTileSize * west + cell / 2; x < kTileOriginX + kTileSize * east; x += cell) {
                record = PlotHeights{};
                // A circle near a tile's edge reaches its neighbours, so one record collects from
                // several tiles; keys with no loaded tile add nothing.
                for (const TileKey& key : TilesReachedByCircle(x, y, kPlotRadius)) {
                    const auto it = tiles.find(key);
                    if (it != tiles.end()) GatherCircle(it->second, x, y, record, scratch);
                }
                first.clear();
                last.clear();
                for (const FiledHeights& entry : record.entries) {
                    if (entry.first_in_sample) first.push_back(entry.first_h);
                    if (entry.last_in_sample) last.push_back(entry.last_h);
                }
                const auto start = std::chrono::steady_clock::now();
                for (const std::vector<float>* sample : {&first, &last}) {
                    const auto n = static_cast<std::int32_t>(sample->size());
                    // When this returns true, the sorted heights are in above and the sample is
                    // done. Otherwise the whole sample is sorted through order, which must first
                    // be as long as the sample.
                    if (RadixSortAbove(n, *sample, kHeightThreshold, above, sort)) {
                        benchmark::DoNotOptimize(above.data());
                        continue;
                    }
                    order.resize(sample->size());
                    SortHeights(n, *sample, order, ui, sort);
                    benchmark::DoNotOptimize(order.data());
                }
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                samples += 2;
            }
        }
        // Manual timing takes the iteration's length from this call alone, so the gathering is
        // left out.
        state.SetIterationTime(seconds);
    }
    state.counters["samples"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kAvgIterations);
}

void Map(benchmark::State& state) {
    const auto root = BenchRoot();
    if (root.empty()) return state.SkipWithError("KUVO3_MAP_BENCH_ROOT is not set");
    const TerrainModel& model = Model(root);
    MapOptions options;
    options.cell = static_cast<double>(state.range(0));
    options.maps_dir = std::filesystem::temp_directory_path() / "kuvo3-bench-map";
    options.quick_looks = false;
    std::int64_t pixels = 0;
    for (auto _ : state) {
        MessageTally ui;
        if (MapRun(model, root, options, ui) != StepOutcome::Completed) return state.SkipWithError("the map run failed");
        const auto tiles = static_cast<std::int64_t>(TileFiles(root).size());
        // At 20 m a tile counts 5 x 5 = 25 pixels, at 10 m 100. The integer division is exact for
        // both arguments; a cell that does not divide 100 would be undercounted.
        pixels += tiles * static_cast<std::int64_t>(100 / state.range(0)) * (100 / state.range(0));
    }
    std::filesystem::remove_all(options.maps_dir);
    state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

// Wall time includes waiting for the disk, which CPU time would miss.
BENCHMARK(ReadTileBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReadNormalizeTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// One fixed pass, because the library would otherwise choose the number of passes from the sorting
// time alone and repeat the untimed gathering with each.
BENCHMARK(SortPixelSamples)->Arg(20)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(Map)->Arg(20)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kuvo3
