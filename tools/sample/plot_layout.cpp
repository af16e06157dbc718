/*
 * Chooses where the plots lie and adds up the simulated trees inside them. LayOutPlots draws from
 * one random stream, so the order of its draws is part of the result. PlotTruths then takes the
 * centres in their final shuffled order and returns one record per centre in that order.
 */
#include "tools/sample/plot_layout.h"

#include <cmath>
#include <numbers>

#include "pulses/tile_file.h"
#include "tools/sample/sample_random.h"

namespace kuvo3::sample {

namespace {
constexpr std::uint64_t kPlotStream = 0x706c6f7473ULL;  // "plots"
// Keeps circles inside their tile up to k = 4: with 100 m tiles a centre is at least 12.5 - 1 =
// 11.5 m from the edge, just over the 11.28 m radius. At k = 5 it would be 9 m.
constexpr double kJitter = 1.0;

double Centimetres(double value) { return std::round(value * 100.0) / 100.0; }
}  // namespace

std::vector<PlotCentre> LayOutPlots(std::uint64_t seed, const SampleArea& area, std::int32_t plots_per_tile) {
    SampleRng rng(StreamSeed(seed, kPlotStream));
    std::int32_t k = 1;
    while (k * k < plots_per_tile) ++k;
    const double step = kTileSize / k;

    std::vector<PlotCentre> plots;
    std::vector<std::int32_t> tile_of;  // per plot, the tile's running number
    for (std::int32_t row = 0; row < area.tiles_y; ++row) {
        for (std::int32_t col = 0; col < area.tiles_x; ++col) {
            std::vector<std::int32_t> places(static_cast<std::size_t>(k * k));
            for (std::int32_t i = 0; i < k * k; ++i) places[static_cast<std::size_t>(i)] = i;
            // Shuffling all k * k places and keeping the first few picks distinct places; 3 plots
            // use 3 of 4.
            Shuffle(places, rng);
            places.resize(static_cast<std::size_t>(plots_per_tile));
            const double west = area.min_x + kTileSize * col;
            const double south = area.min_y + kTileSize * row;
            for (std::int32_t place : places) {
                PlotCentre p;
                p.number = static_cast<std::int32_t>(plots.size()) + 1;
                p.x = Centimetres(west + ((place % k) + 0.5) * step + rng.Uniform(-kJitter, kJitter));
                p.y = Centimetres(south + ((place / k) + 0.5) * step + rng.Uniform(-kJitter, kJitter));
                plots.push_back(p);
                tile_of.push_back(row * area.tiles_x + col);
            }
        }
    }
    // The last centre takes the number of a centre in another tile, so one number stands
    // on two lines with two centres.
    const std::size_t last = plots.size() - 1;
    // Plots were added tile by tile, so stepping back leaves the last tile: with 4 tiles of 4
    // plots, a draw of 13 moves to 11. This must precede the final shuffle, which reorders plots
    // but not tile_of.
    std::size_t other = rng.Index(last);
    while (tile_of[other] == tile_of[last] && other > 0) --other;
    plots[last].number = plots[other].number;
    Shuffle(plots, rng);
    return plots;
}

std::vector<PlotTruth> PlotTruths(const std::vector<PlotCentre>& plots, const std::vector<Tree>& trees,
                                  const StandMap& stands) {
    // About 0.04 ha, so one stem counts as roughly 25 per hectare.
    const double plot_ha = std::numbers::pi * kPlotRadius * kPlotRadius / 10000.0;
    std::vector<PlotTruth> truths;
    for (const PlotCentre& p : plots) {
        PlotTruth t;
        t.centre = p;
        t.stand = StandAt(stands, p.x, p.y);
        double sum_g = 0;
        double sum_gh = 0;
        double sum_gd = 0;
        for (const Tree& tree : trees) {
            const double dx = tree.x - p.x;
            const double dy = tree.y - p.y;
            if (std::sqrt(dx * dx + dy * dy) >= kPlotRadius) continue;
            const double g = BasalAreaM2(tree.diameter_cm);
            ++t.trees;
            sum_g += g;
            sum_gh += g * tree.height;
            sum_gd += g * tree.diameter_cm;
        }
        // A plot without trees keeps zero means instead of dividing by zero.
        if (sum_g > 0.0) {
            t.hgm_m = sum_gh / sum_g;
            t.dgm_cm = sum_gd / sum_g;
        }
        t.basal_area = sum_g / plot_ha;
        t.stems_per_ha = t.trees / plot_ha;
        t.volume = kFormFactor * sum_gh / plot_ha;
        truths.push_back(t);
    }
    return truths;
}

}  // namespace kuvo3::sample
