#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "estimation/stand_models.h"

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

// The layer of a map made with calibrated models that carry the ranges of their fits.
inline constexpr MapLayer kFitRangeLayer{"fit_range", "features outside the ranges of a calibrated model's fit (1) or not (0)",
                                         "flag"};

// The bit flags of doubtful pixels beside the layers (see pixel_quality.h), a Byte raster.
inline constexpr MapLayer kQualityLayer{
    "quality", "doubtful pixels: 1 survey edge, 2 few pulses, 4 open land, 8 implausible estimate", "flags"};

// The layers of a map run: the six, then fit_range when a calibrated model carries the
// ranges of its fit.
inline std::vector<MapLayer> MapLayersFor(const StandModels& models) {
    std::vector<MapLayer> layers(kMapLayers.begin(), kMapLayers.end());
    for (std::size_t a = 0; a < kModelAttributeCount; ++a) {
        if (models.calibrated[a] && models.models[a].fit) {
            layers.push_back(kFitRangeLayer);
            break;
        }
    }
    return layers;
}

// The value of layer `layer` (an index into MapLayersFor's list) for a pixel.
inline double LayerValue(const PixelValues& values, std::size_t layer) {
    switch (layer) {
        case 0: return values.attributes.Vol;
        case 1: return values.attributes.G;
        case 2: return values.attributes.N;
        case 3: return values.attributes.HGM;
        case 4: return values.attributes.DGM;
        case 5: return values.pulses;
        default: return values.outside_fit;
    }
}

}  // namespace kuvo3
