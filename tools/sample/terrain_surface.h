#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample/sample_options.h"

namespace kuvo3::sample {

// A smooth hill (or hollow, for a negative height) of gaussian profile.
struct Hill {
    double x = 0;
    double y = 0;
    double height = 0;
    double sigma = 0;
};

// The true ground: a plane, a long wave and a few hills, all smooth.
struct GroundSurface {
    double ref_x = 0;  // the plane's reference point
    double ref_y = 0;
    double base = 0;   // elevation at the reference point
    double slope_x = 0;
    double slope_y = 0;
    double wave_amplitude = 0;
    double wave_length_x = 1;
    double wave_length_y = 1;
    double wave_phase = 0;
    std::vector<Hill> hills;
};

GroundSurface MakeGroundSurface(std::uint64_t seed, const SampleArea& area);

// The true ground elevation at (x, y).
double GroundElevation(const GroundSurface& ground, double x, double y);

// The margin by which the terrain grid reaches beyond the area on every side.
inline constexpr double kTerrainMargin = 25.0;

// The terrain grid as written: column c centred on x_origin + c * cell_size, row r taking
// y in (y_origin + (r - 1) * cell_size, y_origin + r * cell_size], row 0 first, each cell the
// ground elevation at its centre.
struct TerrainGrid {
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    double x_origin = 0;
    double y_origin = 0;
    double cell_size = 0;
    std::vector<float> cells;  // column varies fastest
};

TerrainGrid BuildTerrainGrid(const GroundSurface& ground, const SampleArea& area, double cell_size);

}  // namespace kuvo3::sample
