#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pulses/plot_record.h"
#include "pulses/raw_pulse.h"
#include "support/random_tile.h"

namespace kuvo3::testing {

// A dense tile whose positions all stay inside its 100 m square at (x0, y0) (so that its
// grid has cells of the usual 4 m), and circle centres at random positions that no cell
// edge is aligned with, far enough inside that their rims lie inside the tile too.
struct DenseTileWithRims {
    std::vector<RawPulse> pulses;
    std::vector<std::array<double, 2>> centres;
};

// Distances from a centre at which pulses are placed: just inside and just outside the
// plot's radius, and a little further either way.
inline constexpr double kRimOffsets[] = {-0.3, -1e-6, 1e-6, 0.3};

// Pulses like `model_pulse` at the rim distances about (cx, cy) in sixteen directions
// (turned by `turn`): some with both echoes there, some with only the last echo there (the
// first echo a metre further out) and some with only the first echo there.
inline void AddRimPulses(std::vector<RawPulse>& pulses, const RawPulse& model_pulse, double cx, double cy,
                         double turn) {
    for (int direction = 0; direction < 16; ++direction) {
        const double angle = 0.39269908169872414 * direction + turn;
        const double ux = std::cos(angle);
        const double uy = std::sin(angle);
        for (const double offset : kRimOffsets) {
            const double r = kPlotRadius + offset;
            const double rx = cx + r * ux;
            const double ry = cy + r * uy;
            RawPulse p = model_pulse;
            p.first_range = 500.0F;
            p.last_range = 500.0F;
            if (direction % 3 == 0) {  // both echoes on the rim
                p.first_x = p.last_x = rx;
                p.first_y = p.last_y = ry;
            } else {  // one echo on the rim (the last, then the first), the other further out
                const bool last_on_rim = direction % 3 == 1;
                (last_on_rim ? p.last_x : p.first_x) = rx;
                (last_on_rim ? p.last_y : p.first_y) = ry;
                (last_on_rim ? p.first_x : p.last_x) = rx + ux;
                (last_on_rim ? p.first_y : p.last_y) = ry + uy;
                p.last_range = 510.0F;
            }
            pulses.push_back(p);
        }
    }
}

// `count` random pulses, then for each of `circles` centres pulses at the rim distances in
// sixteen directions (AddRimPulses).
inline DenseTileWithRims MakeDenseTileWithRims(std::size_t count, std::size_t circles, double x0, double y0,
                                               std::uint32_t seed) {
    DenseTileWithRims tile;
    tile.pulses = RandomPulses(count, x0, y0, seed, 0.0, false);
    std::mt19937 random(seed + 1000);
    std::uniform_real_distribution<double> inner(13.0, 87.0);
    const RawPulse model_pulse = tile.pulses.front();
    for (std::size_t k = 0; k < circles; ++k) {
        const double cx = x0 + inner(random);
        const double cy = y0 + inner(random);
        tile.centres.push_back({cx, cy});
        AddRimPulses(tile.pulses, model_pulse, cx, cy, 0.05 * static_cast<double>(k % 7));
    }
    return tile;
}

}  // namespace kuvo3::testing
