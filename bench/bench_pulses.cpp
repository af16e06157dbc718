// The pulse path of the estimation run: a tile's pulses normalised against a terrain model
// and offered to one plot, and the loading of a tile file compared with a plain read of it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/user_interface.h"
#include "pulses/circle_query.h"
#include "pulses/circle_tiles.h"
#include "pulses/lattice_circles.h"
#include "pulses/normalize_pulse.h"
#include "pulses/normalized_tile.h"
#include "pulses/tile_circles.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"
#include "terrain/zmodel.h"

namespace {

using kuvo3::Pulse;
using kuvo3::RawPulse;
using kuvo3::RawPulses;

constexpr std::int32_t kTilePulses = 200000;
constexpr double kTileX = 2518700.0;  // tile 047_437
constexpr double kTileY = 6898700.0;
constexpr double kCentreX = kTileX + 50.0;
constexpr double kCentreY = kTileY + 50.0;

// A user interface that only counts what it is asked to show.
class CountingUi : public kuvo3::UserInterface {
public:
    void SetStatus(std::string_view) override {}
    void SetPointer(kuvo3::PointerKind) override {}
    std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override { return std::nullopt; }
    void ShowMessage(std::string_view) override { ++messages; }
    bool YieldToWindow() override { return true; }
    long messages = 0;
};

// Gently rolling ground with some roughness.
double Ground(double x, double y) {
    return 112.0 + 6.0 * std::sin((x - kTileX) / 37.0) + 4.0 * std::cos((y - kTileY) / 23.0);
}

// 300 x 300 cells of 1 m around the tile, the tile in the middle.
const kuvo3::TerrainModel& Terrain() {
    static const kuvo3::TerrainModel model = [] {
        kuvo3::TerrainModel m;
        m.header.ncols = 300;
        m.header.nrows = 300;
        m.header.x_origin = kTileX - 100.0;
        m.header.y_origin = kTileY - 100.0;
        m.header.cell_size = 1.0;
        m.grid.ncols = 300;
        m.grid.nrows = 300;
        m.grid.cells.reserve(300 * 300);
        for (int row = 0; row < 300; ++row) {
            for (int column = 0; column < 300; ++column) {
                const double x = m.header.x_origin + column;
                const double y = m.header.y_origin + row - 0.5;
                m.grid.cells.push_back(static_cast<float>(Ground(x, y) + kuvo3::kElevationOffset));
            }
        }
        return m;
    }();
    return model;
}

// A forest tile: about half the pulses with a single echo, a third with a canopy hit and a
// ground return, the rest with unusable distance values.
const RawPulses& TilePulses() {
    static const RawPulses pulses = [] {
        std::mt19937_64 random(20040607);
        std::uniform_real_distribution<double> across(0.0, 100.0);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        RawPulses p(static_cast<std::size_t>(kTilePulses));
        for (auto& r : p) {
            r.first_x = kTileX + across(random);
            r.first_y = kTileY + across(random);
            r.last_x = r.first_x + 0.2 * (unit(random) - 0.5);
            r.last_y = r.first_y + 0.2 * (unit(random) - 0.5);
            const double canopy = 25.0 * unit(random);
            r.first_z = static_cast<float>(Ground(r.first_x, r.first_y) + canopy + kuvo3::kElevationOffset);
            r.last_z = static_cast<float>(Ground(r.last_x, r.last_y) + 0.3 * unit(random) + kuvo3::kElevationOffset);
            r.first_range = static_cast<float>(1800.0 + 100.0 * unit(random));
            const double kind = unit(random);
            const double d = kind < 0.5 ? 0.0 : kind < 0.85 ? 3.0 + 30.0 * unit(random) : -10.0 - 50.0 * unit(random);
            r.last_range = static_cast<float>(r.first_range + d);
        }
        return p;
    }();
    return pulses;
}

void BM_NormalizeAndGather(benchmark::State& state) {
    const kuvo3::TerrainModel& model = Terrain();
    const RawPulses& raw = TilePulses();
    CountingUi ui;
    kuvo3::PlotRecord record;
    for (auto _ : state) {
        // A fresh record for every pass, keeping the list's room: the steady path.
        record.pulse_count = 0;
        record.first_count = 0;
        record.last_count = 0;
        record.pulse_list.clear();
        for (const RawPulse& r : raw) {
            const Pulse p = kuvo3::NormalizePulse(r, model, ui);
            kuvo3::AddPulseToPlot(record, kCentreX, kCentreY, p);
        }
        benchmark::DoNotOptimize(record.pulse_list.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTilePulses);
    // Seconds per pulse, shown with an SI prefix (45n: 45 ns).
    state.counters["time_per_pulse"] = benchmark::Counter(
        static_cast<double>(kTilePulses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["filed"] = static_cast<double>(record.pulse_count);
    state.counters["messages"] = static_cast<double>(ui.messages);
}
BENCHMARK(BM_NormalizeAndGather)->Unit(benchmark::kMillisecond);

// The tile written once to a temporary folder, removed at exit.
const std::filesystem::path& TileFile() {
    static const kuvo3::testing::TempDir dir;
    static const std::filesystem::path path = [] {
        auto file = dir / "047_437.bin";
        kuvo3::testing::WriteFile(file, kuvo3::testing::TileBytes(TilePulses()));
        return file;
    }();
    return path;
}

void BM_LoadTile(benchmark::State& state) {
    const auto& path = TileFile();
    RawPulses pulses;
    for (auto _ : state) {
        auto count = kuvo3::LoadTile(path, pulses);
        if (!count.ok()) {
            state.SkipWithError(count.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(pulses.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadTile)->Unit(benchmark::kMillisecond);

// The floor for loading: the file's bytes read into fresh memory in one read.
void BM_ReadTileBytes(benchmark::State& state) {
    const auto& path = TileFile();
    for (auto _ : state) {
        const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
        std::ifstream in(path, std::ios::binary);
        auto bytes = std::make_unique_for_overwrite<char[]>(size);
        in.read(bytes.get(), static_cast<std::streamsize>(size));
        benchmark::DoNotOptimize(bytes.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadTileBytes)->Unit(benchmark::kMillisecond);

// The engine's tile path: the file read in blocks and every record normalised into
// columns with its grid; judged against BM_ReadTileBytes (the same bytes, read only).
void BM_ReadNormalizedTile(benchmark::State& state) {
    const auto& path = TileFile();
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        auto tile = kuvo3::ReadNormalizedTile(path, Terrain(), buffer);
        if (!tile.ok()) {
            state.SkipWithError(tile.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(tile->heights.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadNormalizedTile)->Unit(benchmark::kMillisecond);

// The estimation run's tile path: the file read in blocks and every record decoded and
// checked for its messages, each echo tested against the circles near it, heights computed
// for the pulses filed; with one circle (a tile used once) and with 31 (a tile that every
// plot of a long run uses). Judged against BM_ReadTileBytes (the same bytes, read only).
void BM_ReadTileCircles(benchmark::State& state) {
    const auto& path = TileFile();
    std::vector<kuvo3::CircleCentre> circles;
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        circles.push_back({kTileX + 15.0 + static_cast<double>((k * 37) % 70), kTileY + 15.0 + static_cast<double>((k * 53) % 70)});
    }
    std::vector<unsigned char> buffer;
    std::size_t filed = 0;
    for (auto _ : state) {
        auto tile = kuvo3::ReadTileCircles(path, Terrain(), buffer, circles);
        if (!tile.ok()) {
            state.SkipWithError(tile.error().c_str());
            break;
        }
        filed = 0;
        for (const kuvo3::PlotHeights& circle : tile->circles) filed += circle.entries.size();
        benchmark::DoNotOptimize(tile->circles.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["filed"] = static_cast<double>(filed);
    state.counters["time_per_pulse"] = benchmark::Counter(
        static_cast<double>(kTilePulses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadTileCircles)->Arg(1)->Arg(31)->Unit(benchmark::kMillisecond);

// The map's read of a tile: one pass filing every pulse into the circles of a lattice of
// pixels of range(0) metres that reach the tile (its pixels and those of its neighbours'
// edges), their room kept from read to read as the map keeps it. Judged against
// BM_ReadTileBytes (the same bytes, read only) and BM_ReadNormalizedTile (what reading and
// normalising it whole with its grid costs).
void BM_ReadTileLatticeCircles(benchmark::State& state) {
    const auto& path = TileFile();
    const double step = static_cast<double>(state.range(0));
    kuvo3::LatticeCircles lattice;
    lattice.tile = *kuvo3::TileKeyOf(kTileX + 1, kTileY + 1);
    lattice.step = step;
    for (double x = kTileX - 20 + step / 2; x < kTileX + 120; x += step) lattice.xs.push_back(x);
    for (double y = kTileY + 120 - step / 2; y > kTileY - 20; y -= step) lattice.ys.push_back(y);
    for (std::size_t k = 0; k < lattice.xs.size() * lattice.ys.size(); ++k) {
        lattice.slot.push_back(static_cast<std::int32_t>(lattice.gathered++));
    }
    std::vector<unsigned char> buffer;
    kuvo3::TileLatticeCircles read;
    std::size_t filed = 0;
    for (auto _ : state) {
        auto done = kuvo3::ReadTileLatticeCircles(path, Terrain(), buffer, lattice, read);
        if (!done.ok()) {
            state.SkipWithError(done.error().c_str());
            break;
        }
        filed = 0;
        for (const kuvo3::CircleSamples& circle : read.circles) filed += static_cast<std::size_t>(circle.pulse_count);
        benchmark::DoNotOptimize(read.circles.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.counters["filed"] = static_cast<double>(filed);
    state.counters["time_per_pulse"] = benchmark::Counter(
        static_cast<double>(kTilePulses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadTileLatticeCircles)->Arg(20)->Arg(10)->Unit(benchmark::kMillisecond);

const kuvo3::NormalizedTile& Normalized() {
    static const kuvo3::NormalizedTile tile = kuvo3::NormalizeTile(TilePulses(), Terrain());
    return tile;
}

// One plot gathered from a normalised tile through its grid.
void BM_GatherCircle(benchmark::State& state) {
    const kuvo3::NormalizedTile& tile = Normalized();
    kuvo3::CircleScratch scratch;
    kuvo3::PlotHeights record;
    for (auto _ : state) {
        record = {};
        kuvo3::GatherCircle(tile, kCentreX, kCentreY, record, scratch);
        benchmark::DoNotOptimize(record.entries.data());
    }
    state.counters["filed"] = static_cast<double>(record.pulse_count);
}
BENCHMARK(BM_GatherCircle)->Unit(benchmark::kMicrosecond);

// Its floor: the same circle test over every pulse of the same columns, no grid.
void BM_TestEveryPulseOfTheTile(benchmark::State& state) {
    const kuvo3::NormalizedTile& tile = Normalized();
    for (auto _ : state) {
        std::int32_t filed = 0;
        for (std::size_t i = 0; i < tile.size(); ++i) {
            filed += (kuvo3::InsidePlot(tile.last_x[i], tile.last_y[i], kCentreX, kCentreY) ||
                      kuvo3::InsidePlot(tile.first_x[i], tile.first_y[i], kCentreX, kCentreY))
                         ? 1
                         : 0;
        }
        benchmark::DoNotOptimize(filed);
    }
}
BENCHMARK(BM_TestEveryPulseOfTheTile)->Unit(benchmark::kMicrosecond);

}  // namespace
