#pragma once

// The fixed terrain model and pulse tiles that the plot file and tile targets run on.

#include <cstdint>
#include <string>
#include <vector>

#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3::fuzz {

// A gently sloping terrain of 5 m cells over the tiles 000_000 to 001_001 and a margin;
// X from 2513990 to 2514225, Y from 6854990 to 6855225.
inline TerrainModel FuzzTerrain() {
    TerrainModel model;
    constexpr std::int32_t kCells = 48;
    model.header = {kCells, kCells, 2513990, 6854990, 5, 0, "fuzz.bin"};
    model.grid.ncols = kCells;
    model.grid.nrows = kCells;
    for (std::int32_t r = 0; r < kCells; ++r) {
        for (std::int32_t c = 0; c < kCells; ++c) {
            model.grid.cells.push_back(static_cast<float>(100.18 + 0.05 * r - 0.03 * c));
        }
    }
    return model;
}

// A deterministic stand of `count` pulses over the tile with lower-left corner (x0, y0):
// canopy echoes up to 25 m above the ground, some last echoes from the ground, a few
// below elevation 0 and a few outside the terrain.
inline std::vector<RawPulse> FuzzStand(double x0, double y0, int count) {
    std::vector<RawPulse> pulses;
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525U + 1013904223U;
        return static_cast<double>(state >> 8) / static_cast<double>(1U << 24);
    };
    for (int i = 0; i < count; ++i) {
        RawPulse p;
        p.first_x = x0 + 100 * next();
        p.first_y = y0 + 100 * next();
        const double h = 25 * next();
        p.first_z = static_cast<float>(100 + h);
        p.first_range = static_cast<float>(1000 - h);
        p.last_x = p.first_x + next() - 0.5;
        p.last_y = p.first_y + next() - 0.5;
        const double last_h = next() < 0.5 ? 0.1 : h * next();
        p.last_z = static_cast<float>(100 + last_h);
        p.last_range = static_cast<float>(1000 - last_h + (next() < 0.1 ? 5 : 0));
        if (i % 97 == 0) p.last_z = -1.0F;
        if (i % 89 == 0) p.last_x = 2513000;
        pulses.push_back(p);
    }
    return pulses;
}

}  // namespace kuvo3::fuzz
