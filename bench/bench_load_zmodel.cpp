// Loading a 4000 x 4000 terrain raster, next to a plain read of the same bytes, and the
// cost of one terrain height lookup.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "terrain/load_zmodel.h"
#include "terrain/zmodel_height.h"

namespace {

using kuvo3::PointerKind;

// Times a terrain load through LoadZmodel, a raw read of the same raster, and a single
// ZmodelHeight lookup. The first two share one header and raster that Files() generates on its
// first call, before either timed loop starts, and both report 64,000,000 bytes per iteration, so
// their throughputs compare directly. The lookup touches no file: it fills a 1000 x 1000 grid in
// memory and walks points drawn beforehand.
constexpr std::int32_t kSide = 4000;

// A user interface that does nothing.
class QuietUi : public kuvo3::UserInterface {
public:
    void SetStatus(std::string_view) override {}
    void SetPointer(PointerKind) override {}
    std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override { return std::nullopt; }
    void ShowMessage(std::string_view) override {}
    bool YieldToWindow() override { return true; }
};

// The header and raster, written once for the whole program.
struct RasterFiles {
    // The body can already use the paths because dir is initialised before it runs. Both streams
    // close as the constructor returns, so the files are complete before a benchmark opens them.
    RasterFiles() {
        std::vector<float> values(static_cast<std::size_t>(kSide) * kSide);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> height(80.0F, 250.0F);
        for (float& v : values) v = height(random);
        std::ofstream raster(raster_path(), std::ios::binary);
        // The benchmark machines are little-endian, like the raster format.
        raster.write(reinterpret_cast<const char*>(values.data()),
                     static_cast<std::streamsize>(values.size() * sizeof(float)));
        std::ofstream header(header_path(), std::ios::binary);
        // The first five lines are columns, rows, x and y origin and cell size; the last is the
        // raster's name. The sixth, -9999, lies outside the 80 to 250 drawn for the cells, so no
        // cell equals it.
        header << kSide << "\r\n" << kSide << "\r\n2500000\r\n6800000\r\n2\r\n-9999\r\ndem.bin\r\n";
    }
    std::filesystem::path header_path() const { return dir / "dem.hdr"; }
    std::filesystem::path raster_path() const { return dir / "dem.bin"; }

    kuvo3::testing::TempDir dir;
};

const RasterFiles& Files() {
    static const RasterFiles files;
    return files;
}

void BM_LoadZmodel(benchmark::State& state) {
    const RasterFiles& files = Files();
    QuietUi ui;
    for (auto _ : state) {
        // A new model each time keeps a load from reusing the cells of the one before; freeing it
        // is timed too.
        kuvo3::TerrainModel model;
        const auto outcome = kuvo3::LoadZmodel(files.header_path(), files.dir.path(), model, ui);
        if (outcome != kuvo3::StepOutcome::Completed) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.grid.cells.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * kSide * kSide);
}
BENCHMARK(BM_LoadZmodel)->Unit(benchmark::kMillisecond);

void BM_ReadRasterIntoMemory(benchmark::State& state) {
    const RasterFiles& files = Files();
    for (auto _ : state) {
        std::ifstream in(files.raster_path(), std::ios::binary);
        // The vector zero-fills itself first, so this floor holds a memory fill besides the read.
        std::vector<char> bytes(static_cast<std::size_t>(std::filesystem::file_size(files.raster_path())));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * kSide * kSide);
}
BENCHMARK(BM_ReadRasterIntoMemory)->Unit(benchmark::kMillisecond);

void BM_ZmodelHeight(benchmark::State& state) {
    kuvo3::TerrainModel model;
    model.header = {1000, 1000, 2500000, 6800000, 2, 0, "grid.bin"};
    model.grid.ncols = 1000;
    model.grid.nrows = 1000;
    model.grid.cells.assign(1000 * 1000, 100.0F);
    // Points spread over the whole grid, as the echoes of a tile are.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(2499999.5, 2501997.5);
    std::uniform_real_distribution<double> y(6799998.5, 6801997.5);
    std::vector<std::pair<double, double>> points(4096);
    for (auto& p : points) p = {x(random), y(random)};
    QuietUi ui;
    std::size_t i = 0;
    for (auto _ : state) {
        // 4096 is a power of two, so the mask wraps the index: 4095 is followed by 0.
        const auto& p = points[i++ & 4095U];
        benchmark::DoNotOptimize(kuvo3::ZmodelHeight(model, p.first, p.second, ui));
    }
}
BENCHMARK(BM_ZmodelHeight);

}  // namespace
