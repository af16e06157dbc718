#pragma once

#include <cstdint>
#include <optional>

#include "maps/pixel_quality.h"

namespace kuvo3 {

// One map pixel whose centre lies in a stand: the five estimates (NaN where the map has
// none) and its quality bits (0 where the maps have no quality layer).
struct StandPixel {
    float vol = 0;
    float g = 0;
    float n = 0;
    float hgm = 0;
    float dgm = 0;
    std::uint8_t quality = 0;
};

// The running sums of a stand's pixels.
struct StandSums {
    std::int64_t vol_pixels = 0;
    std::int64_t g_pixels = 0;
    std::int64_t n_pixels = 0;
    std::int64_t open_land_pixels = 0;
    std::int64_t flagged_pixels = 0;
    double vol = 0;
    double g = 0;
    double n = 0;
    double hgm_times_g = 0;  // over pixels with HGM and G > 0
    double g_for_hgm = 0;
    double dgm_times_g = 0;  // over pixels with DGM and G > 0
    double g_for_dgm = 0;
};

void AddPixel(StandSums& sums, const StandPixel& pixel);

// What a stand's row holds. An empty figure has no pixel to stand on.
struct StandFigures {
    double area_ha = 0;                  // the polygon's area
    double mapped_ha = 0;                // pixels with a Vol value
    std::optional<double> open_land_ha;  // pixels flagged open land (empty without a quality layer)
    std::optional<double> flagged_ha;    // pixels flagged survey edge, few pulses or implausible (likewise)
    std::optional<double> vol;           // means per hectare over the pixels with a value
    std::optional<double> g;
    std::optional<double> n;
    std::optional<double> hgm;           // weighted by G
    std::optional<double> dgm;
    std::optional<double> total_vol_m3;  // the sum of the pixels' Vol x cell area
    std::optional<double> total_n;       // the sum of the pixels' N x cell area: stems
};

// The figures of a stand of `area_m2` from the sums of its pixels of `cell_m2` each;
// `quality` says whether the maps have a quality layer.
StandFigures FiguresOf(const StandSums& sums, double area_m2, double cell_m2, bool quality);

}  // namespace kuvo3
