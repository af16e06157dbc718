#include "tools/sample/terrain_surface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "tools/sample/sample_random.h"

namespace kuvo3::sample {

namespace {
constexpr std::uint64_t kGroundStream = 0x67726f756e64ULL;  // "ground"
}

GroundSurface MakeGroundSurface(std::uint64_t seed, const SampleArea& area) {
    SampleRng rng(StreamSeed(seed, kGroundStream));
    GroundSurface g;
    g.ref_x = area.min_x;
    g.ref_y = area.min_y;
    const double width = area.max_x - area.min_x;
    const double height = area.max_y - area.min_y;
    // Keep the plane's rise across the area near 20 m whatever its size.
    const double extent = std::max(width, height);
    g.base = rng.Uniform(132.0, 142.0);
    g.slope_x = rng.Uniform(0.3, 1.0) * 15.0 / extent;
    g.slope_y = rng.Uniform(-0.5, 0.5) * 15.0 / extent;
    g.wave_amplitude = rng.Uniform(1.5, 3.0);
    g.wave_length_x = rng.Uniform(250.0, 400.0);
    g.wave_length_y = rng.Uniform(200.0, 350.0);
    g.wave_phase = rng.Uniform(0.0, 2.0 * std::numbers::pi);
    const double hectares = width * height / 10000.0;
    const int hill_count = std::clamp(static_cast<int>(2.0 + hectares / 8.0), 2, 16);
    for (int i = 0; i < hill_count; ++i) {
        Hill hill;
        hill.x = rng.Uniform(area.min_x, area.max_x);
        hill.y = rng.Uniform(area.min_y, area.max_y);
        hill.height = rng.Uniform(-3.0, 7.0);
        hill.sigma = rng.Uniform(35.0, 110.0);
        g.hills.push_back(hill);
    }
    return g;
}

double GroundElevation(const GroundSurface& g, double x, double y) {
    const double u = x - g.ref_x;
    const double v = y - g.ref_y;
    double z = g.base + g.slope_x * u + g.slope_y * v;
    z += g.wave_amplitude * std::sin(2.0 * std::numbers::pi * u / g.wave_length_x + g.wave_phase) *
         std::cos(2.0 * std::numbers::pi * v / g.wave_length_y);
    for (const Hill& h : g.hills) {
        const double dx = x - h.x;
        const double dy = y - h.y;
        z += h.height * std::exp(-(dx * dx + dy * dy) / (2.0 * h.sigma * h.sigma));
    }
    return z;
}

TerrainGrid BuildTerrainGrid(const GroundSurface& ground, const SampleArea& area, double cell_size) {
    TerrainGrid grid;
    grid.cell_size = cell_size;
    const double west = area.min_x - kTerrainMargin;
    const double south = area.min_y - kTerrainMargin;
    const double east = area.max_x + kTerrainMargin;
    const double north = area.max_y + kTerrainMargin;
    // Column 0 is centred on the west edge; the last column's centre lies at or beyond the east edge.
    grid.x_origin = west;
    grid.ncols = static_cast<std::int32_t>(std::ceil((east - west) / cell_size)) + 1;
    // Row 0 starts just above the south edge; the last row ends at or beyond the north edge.
    // Kept to a millionth, so the header's short decimal reads back as the same number.
    grid.y_origin = std::round((south + cell_size) * 1e6) / 1e6;
    grid.nrows = static_cast<std::int32_t>(std::ceil((north - south) / cell_size));
    grid.cells.resize(static_cast<std::size_t>(grid.ncols) * static_cast<std::size_t>(grid.nrows));
    for (std::int32_t r = 0; r < grid.nrows; ++r) {
        const double y = grid.y_origin + (r - 0.5) * cell_size;
        for (std::int32_t c = 0; c < grid.ncols; ++c) {
            const double x = grid.x_origin + c * cell_size;
            grid.cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.ncols) + static_cast<std::size_t>(c)] =
                static_cast<float>(GroundElevation(ground, x, y));
        }
    }
    return grid;
}

}  // namespace kuvo3::sample
