#include "pulses/circle_query.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "pulses/plot_record.h"

namespace kuvo3 {
namespace {

// Two doubles side by side, and the lanes of their comparisons (all ones or zero).
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

Pair LoadPair(const double* at) {
    Pair pair;
    std::memcpy(&pair, at, sizeof(pair));
    return pair;
}

// InsidePlot's bounds on the square of the distance, in both lanes.
constexpr Pair kSurelyInsidePair = {kSurelyInsideSquare, kSurelyInsideSquare};
constexpr Pair kSurelyOutsidePair = {kSurelyOutsideSquare, kSurelyOutsideSquare};

// Files a pulse in a record (its entry), as FileHeights does.
void File(PlotHeights& record, bool inside_first, bool inside_last, const EchoHeights& h) {
    FileHeights(record, inside_first, inside_last, h.first, h.last);
}

// Files a pulse in a circle's samples, as its record's entry puts it there.
void File(CircleSamples& samples, bool inside_first, bool inside_last, const EchoHeights& h) {
    ++samples.pulse_count;
    if (inside_last) samples.first.push_back(h.first);
    if (inside_first) samples.last.push_back(h.last);
    samples.unsortable |= UnsortableHeight(h.first) || UnsortableHeight(h.last);
}

// Files pulse i of `tile` when one of its echoes lies inside the circle (AddPulseToPlot's
// tests and crossed marks).
template <class Filed>
void Offer(const NormalizedTile& tile, std::size_t i, double centre_x, double centre_y, Filed& record) {
    const bool inside_last = InsidePlot(tile.last_x[i], tile.last_y[i], centre_x, centre_y);
    const bool inside_first = InsidePlot(tile.first_x[i], tile.first_y[i], centre_x, centre_y);
    if (inside_first || inside_last) File(record, inside_first, inside_last, tile.heights[i]);
}

// GatherCircle into a record or into a circle's samples.
template <class Filed>
void Gather(const NormalizedTile& tile, double centre_x, double centre_y, Filed& record, CircleScratch& scratch) {
    if (!tile.grid.built()) {
        for (std::size_t i = 0; i < tile.size(); ++i) Offer(tile, i, centre_x, centre_y, record);
        return;
    }
    // The circle test on the positions of the cells near the centre, read as runs in the
    // cell order; a pulse with an echo inside is marked by its record (a pulse listed in
    // two cells marks the same bits twice).
    const std::size_t words = (tile.size() + 63) / 64;
    if (scratch.first_inside.size() < words) {
        scratch.first_inside.resize(words);
        scratch.last_inside.resize(words);
    }
    if (scratch.heights.size() < tile.size()) scratch.heights.resize(tile.size());
    std::uint64_t* first_inside = scratch.first_inside.data();
    std::uint64_t* last_inside = scratch.last_inside.data();
    const double* first_x = tile.first_x.data();
    const double* first_y = tile.first_y.data();
    const double* last_x = tile.last_x.data();
    const double* last_y = tile.last_y.data();
    const std::uint32_t* records = tile.record.data();
    const EchoHeights* heights = tile.heights.data();
    // The heights are read here, in the cell order, and set aside at their records for
    // the filing in record order below, which then reads memory just written.
    EchoHeights* by_record = scratch.heights.data();
    std::size_t low = words;
    std::size_t high = 0;
    // Inlined into the loops over the cells, where the columns stay in registers.
    const auto mark = [&](std::uint32_t k, bool inside_first, bool inside_last) __attribute__((always_inline)) {
        if (!(inside_first || inside_last)) return;
        const std::uint32_t r = records[k];
        const std::size_t word = r / 64;
        const std::uint64_t bit = std::uint64_t{1} << (r % 64);
        by_record[r] = heights[k];
        first_inside[word] |= inside_first ? bit : 0;
        last_inside[word] |= inside_last ? bit : 0;
        low = word < low ? word : low;
        high = word > high ? word : high;
    };
    const auto test = [&](std::uint32_t k) __attribute__((always_inline)) {
        mark(k, InsidePlot(first_x[k], first_y[k], centre_x, centre_y),
             InsidePlot(last_x[k], last_y[k], centre_x, centre_y));
    };
    // A run of positions two at a time: the squares of the distances as InsidePlot forms
    // them, lane by lane; a pair with a square within a hair of the rim (or a NaN) is
    // tested one by one.
    const auto test_run = [&](std::uint32_t from, std::uint32_t to) __attribute__((always_inline)) {
        const Pair cx = {centre_x, centre_x};
        const Pair cy = {centre_y, centre_y};
        std::uint32_t k = from;
        for (; k + 2 <= to; k += 2) {
            const Pair ldx = LoadPair(last_x + k) - cx;
            const Pair ldy = LoadPair(last_y + k) - cy;
            const Pair fdx = LoadPair(first_x + k) - cx;
            const Pair fdy = LoadPair(first_y + k) - cy;
            const Pair last_square = ldx * ldx + ldy * ldy;
            const Pair first_square = fdx * fdx + fdy * fdy;
            const PairMask last_in = last_square < kSurelyInsidePair;
            const PairMask first_in = first_square < kSurelyInsidePair;
            const PairMask decided = (last_in | (last_square > kSurelyOutsidePair)) &
                                     (first_in | (first_square > kSurelyOutsidePair));
            if ((decided[0] & decided[1]) == 0) {
                test(k);
                test(k + 1);
                continue;
            }
            mark(k, first_in[0] != 0, last_in[0] != 0);
            mark(k + 1, first_in[1] != 0, last_in[1] != 0);
        }
        for (; k < to; ++k) test(k);
    };
    tile.grid.ForEachNearInRuns(centre_x, centre_y, kPlotSearchReach, test_run, test);
    // Filed in record order, as testing every pulse in turn files them; every bit is
    // cleared for the next query.
    for (std::size_t word = low; word <= high && word < words; ++word) {
        const std::uint64_t firsts = first_inside[word];
        const std::uint64_t lasts = last_inside[word];
        first_inside[word] = 0;
        last_inside[word] = 0;
        for (std::uint64_t bits = firsts | lasts; bits != 0; bits &= bits - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(bits));
            const std::size_t r = word * 64 + bit;
            File(record, ((firsts >> bit) & 1U) != 0, ((lasts >> bit) & 1U) != 0, by_record[r]);
        }
    }
}

}  // namespace

void GatherCircle(const NormalizedTile& tile, double centre_x, double centre_y, PlotHeights& record,
                  CircleScratch& scratch) {
    Gather(tile, centre_x, centre_y, record, scratch);
}

void GatherCircle(const NormalizedTile& tile, double centre_x, double centre_y, CircleSamples& samples,
                  CircleScratch& scratch) {
    Gather(tile, centre_x, centre_y, samples, scratch);
}

void GatherCircle(std::span<const NormalizedTile* const> tiles, double centre_x, double centre_y,
                  PlotHeights& record, CircleScratch& scratch) {
    for (const NormalizedTile* tile : tiles) GatherCircle(*tile, centre_x, centre_y, record, scratch);
}

}  // namespace kuvo3
