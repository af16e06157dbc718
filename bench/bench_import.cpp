// kuvo3-import's point path: LAS records parsed, grouped into pulses and written as tiles,
// each against a floor that reads (and writes) the same bytes and does nothing else.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "import/import_steps.h"
#include "import/point_file.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace {

constexpr int kPulses = 100000;  // two returns each: 200,000 points over one 100 m tile

const kuvo3::testing::TempDir& Dir() {
    static const kuvo3::testing::TempDir dir;
    return dir;
}

// A LAS file (format 1) of pulses of two returns spread over tile 047_437.
const std::filesystem::path& LasFile() {
    static const std::filesystem::path path = [] {
        std::vector<kuvo3::testing::LasTestPoint> points;
        std::uint32_t state = 12345;
        const auto next = [&] {
            state = state * 1664525U + 1013904223U;
            return static_cast<double>(state >> 8) / 16777216.0;
        };
        for (int i = 0; i < kPulses; ++i) {
            const double x = 2518700.0 + 100.0 * next();
            const double y = 6898700.0 + 100.0 * next();
            const double time = 1000.0 + 1e-5 * i;
            points.push_back({x, y, 130.0 + 20.0 * next(), time, 3, 1, 2, 1});
            points.push_back({x + 0.01, y + 0.02, 110.0 + next(), time, 3, 2, 2, 2});
        }
        const auto file = Dir() / "points.las";
        kuvo3::testing::WriteFile(file, kuvo3::testing::LasBytes(points, kuvo3::testing::LasLayout{1}));
        return file;
    }();
    return path;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Floor: the LAS file read into memory.
void BM_ReadLasBytes(benchmark::State& state) {
    const auto& path = LasFile();
    for (auto _ : state) benchmark::DoNotOptimize(ReadAll(path));
    state.SetItemsProcessed(state.iterations() * 2 * kPulses);
}
BENCHMARK(BM_ReadLasBytes)->Unit(benchmark::kMillisecond);

// The file's points read and parsed in batches.
void BM_ReadLasPoints(benchmark::State& state) {
    auto file = kuvo3::import::OpenPointFile(LasFile());
    if (!file) {
        state.SkipWithError(file.error().c_str());
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        auto read = kuvo3::import::ReadPoints(*file, [&](std::span<const kuvo3::import::LasPoint> points) {
            for (const auto& p : points) sum += p.z;
            return true;
        });
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPulses);
}
BENCHMARK(BM_ReadLasPoints)->Unit(benchmark::kMillisecond);

// Floor of the whole command: the LAS file read and a tile file of the same pulse count written.
void BM_ReadLasWriteTileBytes(benchmark::State& state) {
    const auto& path = LasFile();
    const std::string tile(4 + 100 * static_cast<std::size_t>(kPulses), '\1');
    const auto out = Dir() / "floor.bin";
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadAll(path));
        std::ofstream o(out, std::ios::binary | std::ios::trunc);
        o.write(tile.data(), static_cast<std::streamsize>(tile.size()));
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPulses);
}
BENCHMARK(BM_ReadLasWriteTileBytes)->Unit(benchmark::kMillisecond);

// The points command on the file: pulses grouped, the tile written atomically.
void BM_ImportPoints(benchmark::State& state) {
    kuvo3::import::PointsRequest request{Dir() / "root", kuvo3::import::MapTransform::Shift(0, 0), std::nullopt,
                                         {LasFile()}};
    for (auto _ : state) {
        auto summary = kuvo3::import::ImportPoints(request, nullptr);
        if (!summary) {
            state.SkipWithError(summary.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(summary);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPulses);
}
BENCHMARK(BM_ImportPoints)->Unit(benchmark::kMillisecond);

}  // namespace
