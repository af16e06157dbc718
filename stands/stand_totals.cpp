/*
 * Gathers a stand's pixels into running sums and turns these into the figures of its row. AddPixel
 * is called once for each pixel inside the stand, and FiguresOf once after the last; as nothing is
 * divided before then, the pixels can come in bands.
 */
#include "stands/stand_totals.h"

#include <cmath>

namespace kuvo3 {

void AddPixel(StandSums& sums, const StandPixel& pixel) {
    // Each estimate has its own count, so a pixel lacking one still serves the others; a single
    // NaN added would spoil the whole sum.
    if (!std::isnan(pixel.vol)) {
        ++sums.vol_pixels;
        sums.vol += pixel.vol;
    }
    if (!std::isnan(pixel.g)) {
        ++sums.g_pixels;
        sums.g += pixel.g;
    }
    if (!std::isnan(pixel.n)) {
        ++sums.n_pixels;
        sums.n += pixel.n;
    }
    // A pixel without basal area adds nothing to the weights (NaN > 0 is false).
    if (pixel.g > 0 && !std::isnan(pixel.hgm)) {
        // HGM 20 with G 10 and HGM 10 with G 30 give 500 / 40 = 12.5, where a plain mean gives 15.
        // HGM and DGM keep separate weights, since a pixel may lack just one of them.
        sums.hgm_times_g += static_cast<double>(pixel.hgm) * pixel.g;
        sums.g_for_hgm += pixel.g;
    }
    if (pixel.g > 0 && !std::isnan(pixel.dgm)) {
        sums.dgm_times_g += static_cast<double>(pixel.dgm) * pixel.g;
        sums.g_for_dgm += pixel.g;
    }
    // The two counts are independent: a pixel can enter both, but several flags of the second
    // group count it once.
    if ((pixel.quality & kOpenLandFlag) != 0) ++sums.open_land_pixels;
    if ((pixel.quality & (kEdgeFlag | kFewPulsesFlag | kImplausibleFlag)) != 0) ++sums.flagged_pixels;
}

StandFigures FiguresOf(const StandSums& sums, double area_m2, double cell_m2, bool quality) {
    constexpr double kSquareMetresPerHectare = 10000;
    const double cell_ha = cell_m2 / kSquareMetresPerHectare;
    const auto mean = [](double sum, std::int64_t count) -> std::optional<double> {
        if (count == 0) return std::nullopt;
        return sum / static_cast<double>(count);
    };
    const auto weighted = [](double sum, double weights) -> std::optional<double> {
        if (!(weights > 0)) return std::nullopt;
        return sum / weights;
    };
    StandFigures figures;
    figures.area_ha = area_m2 / kSquareMetresPerHectare;
    figures.mapped_ha = static_cast<double>(sums.vol_pixels) * cell_ha;
    // Without a quality layer the counts are 0 because nothing was read, so the areas stay empty
    // rather than claim 0 ha.
    if (quality) {
        figures.open_land_ha = static_cast<double>(sums.open_land_pixels) * cell_ha;
        figures.flagged_ha = static_cast<double>(sums.flagged_pixels) * cell_ha;
    }
    figures.vol = mean(sums.vol, sums.vol_pixels);
    figures.g = mean(sums.g, sums.g_pixels);
    figures.n = mean(sums.n, sums.n_pixels);
    figures.hgm = weighted(sums.hgm_times_g, sums.g_for_hgm);
    figures.dgm = weighted(sums.dgm_times_g, sums.g_for_dgm);
    // Vol 100 and 200 on cells of 0.0256 ha give 300 x 0.0256 = 7.68 m3. The total thus covers the
    // pixels with a value, not the polygon's area.
    if (sums.vol_pixels > 0) figures.total_vol_m3 = sums.vol * cell_ha;
    if (sums.n_pixels > 0) figures.total_n = sums.n * cell_ha;
    return figures;
}

}  // namespace kuvo3
