#include "pulses/circle_query.h"

#include <bit>

#include "pulses/plot_record.h"

namespace kuvo3 {
namespace {

// Files pulse i of `tile` when one of its echoes lies inside the circle (AddPulseToPlot's
// tests and crossed marks).
void Offer(const NormalizedTile& tile, std::size_t i, double centre_x, double centre_y, PlotHeights& record) {
    const bool inside_last = InsidePlot(tile.last_x[i], tile.last_y[i], centre_x, centre_y);
    const bool inside_first = InsidePlot(tile.first_x[i], tile.first_y[i], centre_x, centre_y);
    if (inside_first || inside_last) FileHeights(record, inside_first, inside_last, tile.first_h[i], tile.last_h[i]);
}

}  // namespace

void GatherCircle(const NormalizedTile& tile, double centre_x, double centre_y, PlotHeights& record,
                  CircleScratch& scratch) {
    if (!tile.grid.built()) {
        for (std::size_t i = 0; i < tile.size(); ++i) Offer(tile, i, centre_x, centre_y, record);
        return;
    }
    const std::size_t words = (tile.size() + 63) / 64;
    if (scratch.marks.size() < words) scratch.marks.resize(words);
    std::size_t low = words;
    std::size_t high = 0;
    tile.grid.ForEachNear(centre_x, centre_y, kPlotSearchReach, [&](std::uint32_t i) {
        const std::size_t word = i / 64;
        scratch.marks[word] |= std::uint64_t{1} << (i % 64);
        if (word < low) low = word;
        if (word > high) high = word;
    });
    // The candidates in record order; every mark is cleared for the next query.
    for (std::size_t word = low; word <= high && word < words; ++word) {
        std::uint64_t bits = scratch.marks[word];
        scratch.marks[word] = 0;
        while (bits != 0) {
            const auto bit = static_cast<std::size_t>(std::countr_zero(bits));
            bits &= bits - 1;
            Offer(tile, word * 64 + bit, centre_x, centre_y, record);
        }
    }
}

void GatherCircle(std::span<const NormalizedTile* const> tiles, double centre_x, double centre_y,
                  PlotHeights& record, CircleScratch& scratch) {
    for (const NormalizedTile* tile : tiles) GatherCircle(*tile, centre_x, centre_y, record, scratch);
}

}  // namespace kuvo3
