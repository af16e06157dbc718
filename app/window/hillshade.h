#pragma once

#include <QImage>
#include <cstdint>

#include "app/window/map_geometry.h"
#include "terrain/zmodel.h"

namespace kuvo3::window {

// A grey hillshade of the terrain grid, lit from the north-west at 45 degrees: one pixel
// per `step` x `step` cells, north up, and the map area that the image covers.
struct Hillshade {
    QImage image;
    MapExtent extent;
    std::int32_t step = 1;
};

// Shades `model`, taking every step-th cell so that neither side of the image exceeds
// `max_side` pixels. An unloaded model gives a null image.
Hillshade ShadeTerrain(const TerrainModel& model, std::int32_t max_side = 2048);

}  // namespace kuvo3::window
