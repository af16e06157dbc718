// The hillshade under the results map: a 2048 x 2048 terrain grid shaded at one pixel per
// cell, against a floor that reads the same cells once (their sum).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "app/window/hillshade.h"

namespace {

// Builds a square grid of smooth waves, stored row by row. The sides are widened before they are
// multiplied, so the cell count is formed in std::size_t and not in 32 bits.
kuvo3::TerrainModel Terrain(std::int32_t side) {
    kuvo3::TerrainModel model;
    model.header = {static_cast<double>(side), static_cast<double>(side), 3400000, 6900000, 2, -9999, "bench.bin"};
    model.grid.ncols = side;
    model.grid.nrows = side;
    model.grid.cells.reserve(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (std::int32_t r = 0; r < side; ++r) {
        for (std::int32_t c = 0; c < side; ++c) {
            // Heights stay between 80 and 120, so no cell equals the -9999 in the header. Row 0
            // starts at 100 and comes close to 120 at column 157, where the sine nears 1.
            model.grid.cells.push_back(static_cast<float>(100.0 + 20.0 * std::sin(c * 0.01) * std::cos(r * 0.013)));
        }
    }
    return model;
}

// Built on the first call, outside the timed loops, and shared by both benchmarks.
const kuvo3::TerrainModel& Model() {
    static const kuvo3::TerrainModel model = Terrain(2048);
    return model;
}

void BM_ShadeTerrain(benchmark::State& state) {
    const auto& model = Model();
    for (auto _ : state) {
        auto shade = kuvo3::window::ShadeTerrain(model, 2048);
        benchmark::DoNotOptimize(shade.image.constBits());
    }
    // Counts cells, as the floor does, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.grid.cells.size()));
}
BENCHMARK(BM_ShadeTerrain)->Unit(benchmark::kMillisecond);

void BM_FloorSumCells(benchmark::State& state) {
    const auto& model = Model();
    for (auto _ : state) {
        double sum = 0;
        for (const float cell : model.grid.cells) sum += cell;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(model.grid.cells.size()));
}
BENCHMARK(BM_FloorSumCells)->Unit(benchmark::kMillisecond);

}  // namespace
