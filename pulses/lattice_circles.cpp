#include "pulses/lattice_circles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>
#include <new>

#include "pulses/normalize_pulse.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "pulses/tile_reader.h"
#include "pulses/tile_record.h"

namespace kuvo3 {
namespace {

// The lattice indices [first, last] whose coordinate origin + index / inverse_step lies
// within kPlotSearchReach of `at` (or, with the roles swapped, whose coordinate
// at - index / inverse_step lies within it of `origin`: an axis that falls); false for
// none, or for a position that is not a number.
[[gnu::always_inline]] inline bool IndexRange(double at, double origin, double inverse_step, std::int32_t count, std::int32_t& first,
                std::int32_t& last) {
    double low = (at - kPlotSearchReach - origin) * inverse_step;
    double high = (at + kPlotSearchReach - origin) * inverse_step;
    low = std::max(low, 0.0);
    high = std::min(high, static_cast<double>(count - 1));
    if (!(low <= high)) return false;
    // Both lie in [0, count - 1] here: a truncation is their floor.
    const auto below = static_cast<std::int32_t>(low);
    first = below + (static_cast<double>(below) < low ? 1 : 0);
    last = static_cast<std::int32_t>(high);
    return first <= last;
}

// A rectangle of lattice indices.
struct IndexBox {
    std::int32_t c0 = 0;
    std::int32_t c1 = -1;
    std::int32_t r0 = 0;
    std::int32_t r1 = -1;
    bool Holds(std::int32_t r, std::int32_t c) const { return c >= c0 && c <= c1 && r >= r0 && r <= r1; }
    std::int64_t Area() const { return std::int64_t{c1 - c0 + 1} * (r1 - r0 + 1); }
};

// The smallest box that holds both.
IndexBox Union(const IndexBox& a, const IndexBox& b) {
    return {std::min(a.c0, b.c0), std::max(a.c1, b.c1), std::min(a.r0, b.r0), std::max(a.r1, b.r1)};
}

// The lanes of a row of candidates: one bit per column of the row.
using Lanes = std::uint64_t;
// A row of a box is at most this wide (a wider one is taken in pieces).
constexpr std::int32_t kLanes = 64;

// Gathers pulse by pulse into a TileCircles.
class LatticeGatherer {
public:
    LatticeGatherer(const TerrainModel& model, const LatticeCircles& lattice, TileCircles& out)
        : model_(model),
          box_(InnerBoxOf(model)),
          lattice_(lattice),
          columns_(static_cast<std::int32_t>(lattice.xs.size())),
          rows_(static_cast<std::int32_t>(lattice.ys.size())),
          inverse_step_(1.0 / lattice.step),
          tile_west_(kTileOriginX + kTileSize * lattice.tile.column),
          tile_south_(kTileOriginY + kTileSize * lattice.tile.row),
          out_(out) {
        out_.loaded_count = 0;
        out_.messages.Clear();
        out_.circles.resize(lattice.gathered);
        for (PlotHeights& circle : out_.circles) {
            circle.pulse_count = circle.first_count = circle.last_count = 0;
            circle.entries.clear();
        }
    }

    // Room for what each circle may file of a tile of `records` pulses spread evenly over
    // it: its share of the tile's square, and a fifth more. The room the circles hold is
    // dealt first, the most to the circle that covers the most.
    void Reserve(std::size_t records) {
        std::vector<std::pair<std::size_t, std::size_t>> needs;  // (entries, slot)
        for (std::int32_t r = 0; r < rows_; ++r) {
            for (std::int32_t c = 0; c < columns_; ++c) {
                const std::int32_t k = Slot(r, c);
                if (k < 0) continue;
                const double share = ShareInTile(lattice_.xs[static_cast<std::size_t>(c)], lattice_.ys[static_cast<std::size_t>(r)]);
                needs.emplace_back(static_cast<std::size_t>(1.2 * share * static_cast<double>(records)) + 16,
                                   static_cast<std::size_t>(k));
            }
        }
        std::vector<std::vector<FiledHeights>> room;
        room.reserve(out_.circles.size());
        for (PlotHeights& circle : out_.circles) room.push_back(std::move(circle.entries));
        std::sort(room.begin(), room.end(), [](const auto& a, const auto& b) { return a.capacity() > b.capacity(); });
        std::sort(needs.begin(), needs.end(), std::greater<>());
        for (std::size_t i = 0; i < needs.size(); ++i) {
            std::vector<FiledHeights>& entries = out_.circles[needs[i].second].entries;
            entries = std::move(room[i]);
            entries.reserve(needs[i].first);
        }
    }

    void AddRecords(const unsigned char* records, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) Add(DecodeRawPulse(records + i * kRawPulseBytes));
    }

private:
    std::int32_t Slot(std::int32_t r, std::int32_t c) const {
        return lattice_.slot[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)];
    }

    // The share of the tile's square that the circle about (x, y) covers, on a grid of
    // points over the circle.
    double ShareInTile(double x, double y) const {
        constexpr int kSteps = 16;
        int inside = 0;
        for (int i = 0; i < kSteps; ++i) {
            const double px = x - kPlotRadius + (i + 0.5) * (2 * kPlotRadius / kSteps);
            for (int j = 0; j < kSteps; ++j) {
                const double py = y - kPlotRadius + (j + 0.5) * (2 * kPlotRadius / kSteps);
                const bool in_circle = (px - x) * (px - x) + (py - y) * (py - y) < kPlotRadius * kPlotRadius;
                const bool in_tile = px >= tile_west_ && px < tile_west_ + kTileSize && py >= tile_south_ &&
                                     py < tile_south_ + kTileSize;
                inside += (in_circle && in_tile) ? 1 : 0;
            }
        }
        const double cell = 2 * kPlotRadius / kSteps;
        return inside * cell * cell / (kTileSize * kTileSize);
    }

    // The lattice circles whose centres lie within the search reach of (x, y) on both axes.
    bool BoxOf(double x, double y, IndexBox& box) const {
        return IndexRange(x, lattice_.xs[0], inverse_step_, columns_, box.c0, box.c1) &&
               IndexRange(lattice_.ys[0], y, inverse_step_, rows_, box.r0, box.r1);
    }

    // One pulse: its messages, and the circles it is filed in.
    void Add(const RawPulse& raw) {
        const FirstEcho first = FirstEchoOf(raw);
        const bool own_first = first != FirstEcho::Last;
        const double first_x = own_first ? raw.first_x : raw.last_x;
        const double first_y = own_first ? raw.first_y : raw.last_y;
        const bool last_inside = box_.Holds(raw.last_x, raw.last_y);
        const bool first_inside = box_.Holds(raw.first_x, raw.first_y);
        const bool quiet =
            static_cast<bool>(!(raw.last_z < 0.0F) & last_inside & ((first != FirstEcho::Own) | first_inside));
        if (!quiet) ShowMessages(raw, first);
        if (columns_ == 0 || rows_ == 0) return;
        normalized_ = false;
        // The circles near the last echo and those near the first: one box for both where
        // that tests no more circles than two would.
        IndexBox near_last;
        IndexBox near_first;
        const bool last_near = BoxOf(raw.last_x, raw.last_y, near_last);
        const bool first_near = own_first && BoxOf(first_x, first_y, near_first);
        if (last_near && first_near) {
            const IndexBox both = Union(near_last, near_first);
            if (both.Area() <= near_last.Area() + near_first.Area()) {
                Offer(raw, first_x, first_y, both, nullptr);
            } else {
                Offer(raw, first_x, first_y, near_last, nullptr);
                Offer(raw, first_x, first_y, near_first, &near_last);
            }
        } else if (last_near) {
            Offer(raw, first_x, first_y, near_last, nullptr);
        } else if (first_near) {
            Offer(raw, first_x, first_y, near_first, nullptr);
        }
    }

    [[gnu::noinline]] void ShowMessages(const RawPulse& raw, FirstEcho first) {
        ShowNormalizationMessages(raw, first, model_, box_, [this](NormalizationMessage kind) { out_.messages.Add(kind); });
    }

    // Files the pulse in the circles of `box` (but those of `done`) that an echo lies in,
    // west to east along each row, the rows from north to south.
    void Offer(const RawPulse& raw, double first_x, double first_y, const IndexBox& box, const IndexBox* done) {
        for (std::int32_t r = box.r0; r <= box.r1; ++r) {
            for (std::int32_t c = box.c0; c <= box.c1; c += kLanes) {
                OfferRow(raw, first_x, first_y, r, c, std::min(box.c1, c + kLanes - 1), done);
            }
        }
    }

    // The same along one row, columns [c0, c1] (at most kLanes): each circle's test of both
    // echoes without a branch (the squares of the distances as InsidePlot forms them, the
    // root only within a hair of the rim), then the circles an echo lies in, in turn.
    void OfferRow(const RawPulse& raw, double first_x, double first_y, std::int32_t r, std::int32_t c0,
                  std::int32_t c1, const IndexBox* done) {
        const double cy = lattice_.ys[static_cast<std::size_t>(r)];
        const double last_dy = raw.last_y - cy;
        const double first_dy = first_y - cy;
        const double last_dy2 = last_dy * last_dy;
        const double first_dy2 = first_dy * first_dy;
        const double* xs = lattice_.xs.data();
        const std::int32_t* slots = lattice_.slot.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_);
        Lanes in_last = 0;
        Lanes in_first = 0;
        Lanes unsure = 0;
        Lanes gathered = 0;
        for (std::int32_t c = c0; c <= c1; ++c) {
            const Lanes lane = Lanes{1} << (c - c0);
            const double last_dx = raw.last_x - xs[c];
            const double first_dx = first_x - xs[c];
            const double last_square = last_dx * last_dx + last_dy2;
            const double first_square = first_dx * first_dx + first_dy2;
            const bool last_in = last_square < kSurelyInsideSquare;
            const bool first_in = first_square < kSurelyInsideSquare;
            const bool decided = (last_in | (last_square > kSurelyOutsideSquare)) &
                                 (first_in | (first_square > kSurelyOutsideSquare));
            in_last |= last_in ? lane : 0;
            in_first |= first_in ? lane : 0;
            unsure |= decided ? 0 : lane;
            gathered |= slots[c] >= 0 ? lane : 0;
        }
        if (done != nullptr && r >= done->r0 && r <= done->r1) {
            for (std::int32_t c = std::max(c0, done->c0); c <= std::min(c1, done->c1); ++c) {
                gathered &= ~(Lanes{1} << (c - c0));
            }
        }
        unsure &= gathered;
        for (Lanes lanes = unsure; lanes != 0; lanes &= lanes - 1) {
            const int lane = std::countr_zero(lanes);
            const double cx = xs[c0 + lane];
            const Lanes bit = Lanes{1} << lane;
            in_last = InsidePlot(raw.last_x, raw.last_y, cx, cy) ? (in_last | bit) : (in_last & ~bit);
            in_first = InsidePlot(first_x, first_y, cx, cy) ? (in_first | bit) : (in_first & ~bit);
        }
        const Lanes filed = (in_last | in_first) & gathered;
        if (filed == 0) return;
        if (!normalized_) {
            pulse_ = NormalizePulseWith(raw, model_, [](NormalizationMessage) {});
            normalized_ = true;
        }
        for (Lanes lanes = filed; lanes != 0; lanes &= lanes - 1) {
            const int lane = std::countr_zero(lanes);
            const std::int32_t k = slots[c0 + lane];
            FileHeights(out_.circles[static_cast<std::size_t>(k)], ((in_first >> lane) & 1U) != 0,
                        ((in_last >> lane) & 1U) != 0, pulse_.first_h, pulse_.last_h);
        }
    }

    const TerrainModel& model_;
    ZmodelInnerBox box_;
    const LatticeCircles& lattice_;
    std::int32_t columns_;
    std::int32_t rows_;
    double inverse_step_;
    double tile_west_;
    double tile_south_;
    TileCircles& out_;
    bool normalized_ = false;
    Pulse pulse_;
};

}  // namespace

Result<bool> ReadTileLatticeCircles(const std::filesystem::path& path, const TerrainModel& model,
                                    std::vector<unsigned char>& buffer, const LatticeCircles& lattice,
                                    TileCircles& tile) {
    try {
        LatticeGatherer gatherer(model, lattice, tile);
        const TileRecordSink sink{[&](std::int32_t count) { gatherer.Reserve(static_cast<std::size_t>(count)); },
                                  [&](const unsigned char* records, std::size_t count) {
                                      gatherer.AddRecords(records, count);
                                  }};
        auto count = ReadTileRecords(path, buffer, sink);
        if (!count) return Failure{count.error()};
        tile.loaded_count = *count;
        return true;
    } catch (const std::bad_alloc&) {
        return Failure{OutOfMemoryForTile(path)};
    }
}

}  // namespace kuvo3
