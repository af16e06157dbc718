#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample/forest_model.h"
#include "tools/sample/sample_options.h"

namespace kuvo3::sample {

inline constexpr double kPlotRadius = 11.28;

// One line of the plot location file. Centres are whole centimetres, so the written
// text with two decimals reads back as the same double.
struct PlotCentre {
    std::int32_t number = 0;
    double x = 0;
    double y = 0;
};

// Plot centres on a regular grid inside every tile (k x k places per tile with k the
// smallest with k^2 >= plots_per_tile, jittered by up to 1 m), each circle wholly inside
// its tile. Numbers run 1, 2, ... over the tiles; the last centre repeats the number of
// a centre in another tile. The lines come in shuffled order.
std::vector<PlotCentre> LayOutPlots(std::uint64_t seed, const SampleArea& area, std::int32_t plots_per_tile);

// What the simulated trees of a plot add up to (stems strictly within 11.28 m).
struct PlotTruth {
    PlotCentre centre;
    StandType stand = StandType::Mature;  // at the centre
    std::int32_t trees = 0;
    double hgm_m = 0;        // basal-area-weighted mean height
    double basal_area = 0;   // m2/ha
    double stems_per_ha = 0;
    double dgm_cm = 0;       // basal-area-weighted mean diameter
    double volume = 0;       // m3/ha, stem volume as g * h * form factor
};

inline constexpr double kFormFactor = 0.5;

std::vector<PlotTruth> PlotTruths(const std::vector<PlotCentre>& plots, const std::vector<Tree>& trees,
                                  const StandMap& stands);

}  // namespace kuvo3::sample
