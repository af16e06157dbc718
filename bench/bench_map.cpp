// The map run against its floors, on a tile set named by KUVO3_MAP_BENCH_ROOT (a root as
// kuvo3-sample writes it; bench/map_bench.sh makes one of 64 tiles x 25 pulses/m2):
//   ReadTileBytes      every tile file read once with plain reads (the I/O floor)
//   ReadNormalizeTiles every tile read and normalised once (what any map must do)
//   Map/20, Map/10     the whole map run at 20 m and 10 m cells (GeoTIFFs, no quick-looks)
// Without the variable every benchmark is skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/system_paths.h"
#include "common/user_interface.h"
#include "maps/map_run.h"
#include "maps/message_tally.h"
#include "pulses/normalized_tile.h"
#include "terrain/load_zmodel.h"

namespace kuvo3 {
namespace {

std::filesystem::path BenchRoot() {
    const char* root = std::getenv("KUVO3_MAP_BENCH_ROOT");
    return root != nullptr ? std::filesystem::path(root) : std::filesystem::path();
}

std::vector<std::filesystem::path> TileFiles(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> tiles;
    for (const auto& entry : std::filesystem::directory_iterator(MapSystemPath(kTileFolder, root, root))) {
        if (entry.path().extension() == ".bin") tiles.push_back(entry.path());
    }
    return tiles;
}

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
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        for (const auto& tile : tiles) {
            auto normalized = ReadNormalizedTile(tile, model, buffer);
            benchmark::DoNotOptimize(normalized);
        }
    }
    state.counters["tiles"] = static_cast<double>(tiles.size());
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
        pixels += tiles * static_cast<std::int64_t>(100 / state.range(0)) * (100 / state.range(0));
    }
    std::filesystem::remove_all(options.maps_dir);
    state.counters["pixels_per_s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

BENCHMARK(ReadTileBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReadNormalizeTiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Map)->Arg(20)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kuvo3
