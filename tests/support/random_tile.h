#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3::testing {

// A terrain model of 2 m cells over [x0, x0 + 2 * ncols) x (y0 - 2 * nrows, y0] with
// heights near 100 m that vary from cell to cell.
inline TerrainModel VaryingTerrain(double x0, double y0, std::int32_t ncols, std::int32_t nrows) {
    TerrainModel model;
    model.header = {static_cast<double>(ncols), static_cast<double>(nrows), x0, y0, 2.0, -9999, "t.bin"};
    model.grid.ncols = ncols;
    model.grid.nrows = nrows;
    for (std::int32_t r = 0; r < nrows; ++r) {
        for (std::int32_t c = 0; c < ncols; ++c) {
            model.grid.cells.push_back(static_cast<float>(100.18 + 0.37 * c - 0.11 * r + 0.013 * ((c * r) % 7)));
        }
    }
    return model;
}

// `count` pulses over the 100 m square at (x0, y0) (plus `spill` metres around it), with
// every echo selection case, last echoes now and then below 0, first echoes now and then
// far from their last echo, and a few positions that are not finite or very far away.
inline std::vector<RawPulse> RandomPulses(std::size_t count, double x0, double y0, std::uint32_t seed,
                                          double spill = 3.0, bool wild = true) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> across(-spill, 100.0 + spill);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const float ranges[] = {0.0F, 2.9F, 3.0F, 10.0F, 39.9F, 40.0F, 41.0F, -3.0F, -20.0F, -40.0F, -41.0F};
    std::vector<RawPulse> pulses(count);
    for (std::size_t i = 0; i < count; ++i) {
        RawPulse& p = pulses[i];
        p.last_x = x0 + across(random);
        p.last_y = y0 + across(random);
        p.last_z = static_cast<float>(100.0 + 3.0 * unit(random));
        const double pick = unit(random);
        p.first_x = pick < 0.1 ? x0 + across(random) : p.last_x + unit(random) - 0.5;
        p.first_y = pick < 0.1 ? y0 + across(random) : p.last_y + unit(random) - 0.5;
        p.first_z = static_cast<float>(p.last_z + 25.0 * unit(random));
        p.first_range = 500.0F;
        p.last_range = 500.0F + ranges[i % std::size(ranges)];
        if (i % 97 == 5) p.last_z = -0.5F;
        if (wild && i % 211 == 7) p.first_x = std::numeric_limits<double>::quiet_NaN();
        if (wild && i % 223 == 9) p.last_y = std::numeric_limits<double>::infinity();
        if (wild && i % 227 == 11) p.first_x = 1e300;
    }
    return pulses;
}

}  // namespace kuvo3::testing
