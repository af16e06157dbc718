/*
 * Turns a loaded terrain grid into a grey picture of lit slopes. The grid is thinned by a
 * whole-number step, the slope at a sampled cell comes from the heights one step away on either
 * side, and the angle between the surface normal and the light sets the grey.
 */
#include "app/window/hillshade.h"

#include <algorithm>
#include <cmath>

namespace kuvo3::window {
namespace {

// The direction towards the light: azimuth 315 degrees (north-west), altitude 45 degrees.
constexpr double kLightX = -0.5;
constexpr double kLightY = 0.5;
// The three parts form a vector of length 1 (0.25 + 0.25 + 0.5), so the dot product below is
// divided by the normal's length alone.
constexpr double kLightZ = 0.70710678118654752;

}  // namespace

Hillshade ShadeTerrain(const TerrainModel& model, std::int32_t max_side) {
    Hillshade shade;
    const auto extent = TerrainExtent(model);
    if (!extent || max_side < 1) return shade;
    const Zmodel& grid = model.grid;
    const std::int32_t longest = std::max(grid.ncols, grid.nrows);
    // Rounding up keeps the longer side within max_side: 5000 cells at 2048 give (5000 + 2047) /
    // 2048 = 3, hence 1667 pixels.
    const std::int32_t step = std::max<std::int32_t>(1, (longest + max_side - 1) / max_side);
    const std::int32_t width = (grid.ncols + step - 1) / step;
    const std::int32_t height = (grid.nrows + step - 1) / step;
    shade.step = step;
    const double cell = model.header.cell_size;
    // The last pixels may reach past the grid, so the south and east edges follow from the pixel
    // count; the terrain's own edges would squeeze the image.
    shade.extent = {extent->x_min, extent->y_max - static_cast<double>(height) * step * cell,
                    extent->x_min + static_cast<double>(width) * step * cell, extent->y_max};

    shade.image = QImage(width, height, QImage::Format_Grayscale8);
    const double spacing = 2.0 * step * cell;
    for (std::int32_t j = 0; j < height; ++j) {
        // Image rows run from north to south; grid rows grow to the north.
        const std::int32_t r = grid.nrows - 1 - j * step;
        const std::int32_t north = std::min(r + step, grid.nrows - 1);
        const std::int32_t south = std::max(r - step, 0);
        uchar* line = shade.image.scanLine(j);
        for (std::int32_t i = 0; i < width; ++i) {
            const std::int32_t c = i * step;
            const std::int32_t east = std::min(c + step, grid.ncols - 1);
            const std::int32_t west = std::max(c - step, 0);
            const double dzdx = (static_cast<double>(grid.at(east, r)) - grid.at(west, r)) / spacing;
            const double dzdy = (static_cast<double>(grid.at(c, north)) - grid.at(c, south)) / spacing;
            // The surface normal (-dz/dx, -dz/dy, 1), normalised, against the light.
            const double length = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1.0);
            double lit = (-dzdx * kLightX - dzdy * kLightY + kLightZ) / length;
            // A non-finite height can make this NaN, which clamp would pass on to lround.
            if (!std::isfinite(lit)) lit = 0;
            // Greys run from 30 to 250; flat ground has lit = 0.7071 and becomes 186.
            line[i] = static_cast<uchar>(std::lround(std::clamp(lit, 0.0, 1.0) * 220.0 + 30.0));
        }
    }
    return shade;
}

}  // namespace kuvo3::window
