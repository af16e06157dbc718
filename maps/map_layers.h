#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "maps/virtual_plot.h"

namespace kuvo3 {

// One raster of a map run: its file name (without extension), what it holds and its unit.
struct MapLayer {
    std::string_view name;
    std::string_view meaning;
    std::string_view unit;
};

inline constexpr std::array<MapLayer, 6> kMapLayers{{
    {"Vol", "stem volume", "m3/ha"},
    {"G", "basal area", "m2/ha"},
    {"N", "stem number", "stems/ha"},
    {"HGM", "basal-area-weighted mean height", "m"},
    {"DGM", "basal-area-weighted mean diameter", "cm"},
    {"pulses", "pulses in the virtual plot", "pulses"},
}};

// The value of layer `layer` (an index into kMapLayers) for a pixel.
inline double LayerValue(const PixelValues& values, std::size_t layer) {
    switch (layer) {
        case 0: return values.attributes.Vol;
        case 1: return values.attributes.G;
        case 2: return values.attributes.N;
        case 3: return values.attributes.HGM;
        case 4: return values.attributes.DGM;
        default: return values.pulses;
    }
}

}  // namespace kuvo3
