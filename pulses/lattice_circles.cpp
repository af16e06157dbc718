#include "pulses/lattice_circles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "common/system_paths.h"
#include "pulses/normalize_pulse.h"
#include "pulses/plot_record.h"
#include "pulses/tile_file.h"
#include "pulses/tile_reader.h"
#include "pulses/tile_record.h"

namespace kuvo3 {
namespace {

// The circles of an echo's window, one bit each (row i, column j at bit i * side + j).
using Lanes = std::uint64_t;

// Two doubles side by side, and the lanes of their comparisons (all ones or zero).
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));
constexpr Pair kSurelyInsidePair = {kSurelyInsideSquare, kSurelyInsideSquare};
constexpr Pair kSurelyOutsidePair = {kSurelyOutsideSquare, kSurelyOutsideSquare};
// The widest window: its circles fill the lanes.
constexpr std::int32_t kMaxWindow = 8;

// The share of the square of tile `key` that the circle about (x, y) covers, on a grid of
// points over the circle.
double ShareInTile(TileKey key, double x, double y) {
    const double west = kTileOriginX + kTileSize * key.column;
    const double south = kTileOriginY + kTileSize * key.row;
    constexpr int kSteps = 16;
    int inside = 0;
    for (int i = 0; i < kSteps; ++i) {
        const double px = x - kPlotRadius + (i + 0.5) * (2 * kPlotRadius / kSteps);
        for (int j = 0; j < kSteps; ++j) {
            const double py = y - kPlotRadius + (j + 0.5) * (2 * kPlotRadius / kSteps);
            const bool in_circle = (px - x) * (px - x) + (py - y) * (py - y) < kPlotRadius * kPlotRadius;
            const bool in_tile = px >= west && px < west + kTileSize && py >= south && py < south + kTileSize;
            inside += (in_circle && in_tile) ? 1 : 0;
        }
    }
    const double cell = 2 * kPlotRadius / kSteps;
    return inside * cell * cell / (kTileSize * kTileSize);
}

// Gathers pulse by pulse into a TileLatticeCircles.
class LatticeGatherer {
public:
    LatticeGatherer(const TerrainModel& model, const LatticeCircles& lattice, const LatticeFrame& frame,
                    TileLatticeCircles& out)
        : model_(model),
          box_(InnerBoxOf(model)),
          lattice_(lattice),
          columns_(static_cast<std::int32_t>(lattice.xs.size())),
          rows_(static_cast<std::int32_t>(lattice.ys.size())),
          inverse_step_(1.0 / lattice.step),
          out_(out) {
        PadLattice();
        if (frame.Usable() && window_ > 0 && LatticeIsEven()) {
            frame_ = &frame;
            FrameGathered();
        }
        out_.loaded_count = 0;
        out_.messages.Clear();
        if (out_.circles.size() != lattice.gathered) out_.room_records = kNoRoom;
        out_.circles.resize(lattice.gathered);
        for (CircleSamples& circle : out_.circles) ClearSamples(circle);
    }

    // Room for what each circle may file of a tile of `records` pulses spread evenly over
    // it: its share of the tile's square, and a fifth more. The room the circles hold is
    // dealt first, the most to the circle that covers the most (unless a caller dealt it
    // for this many pulses already).
    void Reserve(std::size_t records) {
        if (out_.room_records != records) ReserveLatticeRoom(lattice_, records, out_);
        // Every circle filled in place, through its cursors.
        cursors_.assign(out_.circles.size(), Cursors{});
        for (std::size_t k = 0; k < out_.circles.size(); ++k) {
            CircleSamples& circle = out_.circles[k];
            // (A sample always has room for one more; room dealt before may have gone.)
            if (circle.first.capacity() == 0) circle.first.reserve(16);
            if (circle.last.capacity() == 0) circle.last.reserve(16);
            circle.first.resize(circle.first.capacity());
            circle.last.resize(circle.last.capacity());
            cursors_[k] = {circle.first.data(), circle.first.data() + circle.first.size(), circle.last.data(),
                           circle.last.data() + circle.last.size(), 0};
        }
    }

    // The circles' samples cut to what they filed, once every record is added.
    void Finish() {
        for (std::size_t k = 0; k < cursors_.size(); ++k) {
            CircleSamples& circle = out_.circles[k];
            const Cursors& at = cursors_[k];
            circle.pulse_count = at.pulses;
            circle.unsortable = at.unsortable;
            circle.first.resize(static_cast<std::size_t>(at.first - circle.first.data()));
            circle.last.resize(static_cast<std::size_t>(at.last - circle.last.data()));
        }
    }

    void AddRecords(const unsigned char* records, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) Add(DecodeRawPulse(records + i * kRawPulseBytes));
    }

private:
    // The most lattice points that an interval of twice the search reach holds along an axis.
    static std::int32_t WindowSide(double step) {
        const double points = std::floor(2 * kPlotSearchReach / step) + 1;
        return points >= 1 && points <= kMaxWindow ? static_cast<std::int32_t>(points) : 0;
    }

    // The lattice with a border of window_ circles that gather nothing on every side, so
    // that an echo's window of window_ x window_ circles always lies inside it.
    void PadLattice() {
        window_ = columns_ > 0 && rows_ > 0 ? WindowSide(lattice_.step) : 0;
        if (window_ == 0) return;
        const std::int32_t pad = window_;
        padded_columns_ = columns_ + 2 * pad;
        padded_rows_ = rows_ + 2 * pad;
        const double step = lattice_.step;
        for (std::int32_t c = -pad; c < columns_ + pad; ++c) {
            padded_xs_.push_back(c >= 0 && c < columns_ ? lattice_.xs[static_cast<std::size_t>(c)]
                                                        : lattice_.xs[0] + step * c);
        }
        for (std::int32_t r = -pad; r < rows_ + pad; ++r) {
            padded_ys_.push_back(r >= 0 && r < rows_ ? lattice_.ys[static_cast<std::size_t>(r)]
                                                     : lattice_.ys[0] - step * r);
        }
        padded_slot_.assign(static_cast<std::size_t>(padded_columns_) * static_cast<std::size_t>(padded_rows_), -1);
        for (std::int32_t r = 0; r < rows_; ++r) {
            for (std::int32_t c = 0; c < columns_; ++c) {
                padded_slot_[static_cast<std::size_t>(r + pad) * static_cast<std::size_t>(padded_columns_) +
                             static_cast<std::size_t>(c + pad)] = Slot(r, c);
            }
        }
        last_start_column_ = static_cast<double>(padded_columns_ - window_);
        last_start_row_ = static_cast<double>(padded_rows_ - window_);
    }

    // The first padded column and row of the window of circles that may hold (x, y): those
    // whose centres lie within the search reach of it on both axes lie in the window_
    // columns and rows from there (a point not a number gets some window, in which it lies
    // in no circle).
    void WindowOf(double x, double y, std::int32_t& column, std::int32_t& row) const {
        double qc = (x - kPlotSearchReach - padded_xs_[0]) * inverse_step_;
        double qr = (padded_ys_[0] - y - kPlotSearchReach) * inverse_step_;
        qc = std::min(last_start_column_, std::max(0.0, qc));
        qr = std::min(last_start_row_, std::max(0.0, qr));
        column = static_cast<std::int32_t>(qc);
        row = static_cast<std::int32_t>(qr);
        column += static_cast<double>(column) < qc ? 1 : 0;
        row += static_cast<double>(row) < qr ? 1 : 0;
    }

    // Which circles of the window at (column, row) each echo lies in (bit i * K + j for
    // the circle of window row i and column j), and which of them are gathered: the
    // squares of the distances as InsidePlot forms them, tested without a branch, the root
    // only within a hair of the rim.
    template <int Side>
    [[gnu::always_inline]] void TestWindow(const RawPulse& raw, double first_x, double first_y, std::int32_t column,
                                           std::int32_t row, Lanes& in_last, Lanes& in_first, Lanes& gathered) const {
        const int K = Side > 0 ? Side : window_;
        in_last = in_first = gathered = 0;
        Lanes unsure = 0;
        // Both echoes at once: lane 0 the last, lane 1 the first, each formed as InsidePlot
        // forms its square.
        const Pair echo_x = {raw.last_x, first_x};
        const Pair echo_y = {raw.last_y, first_y};
        const double* xs = padded_xs_.data() + column;
        for (int i = 0; i < K; ++i) {
            const double cy = padded_ys_[static_cast<std::size_t>(row + i)];
            const Pair dy = echo_y - Pair{cy, cy};
            const Pair dy2 = dy * dy;
            const std::int32_t* slots = padded_slot_.data() +
                                        static_cast<std::size_t>(row + i) * static_cast<std::size_t>(padded_columns_) +
                                        static_cast<std::size_t>(column);
            for (int j = 0; j < K; ++j) {
                const int lane = i * K + j;
                const Pair dx = echo_x - Pair{xs[j], xs[j]};
                const Pair square = dx * dx + dy2;
                const PairMask in = square < kSurelyInsidePair;
                const PairMask decided = in | (square > kSurelyOutsidePair);
                in_last |= static_cast<Lanes>(in[0] & 1) << lane;
                in_first |= static_cast<Lanes>(in[1] & 1) << lane;
                unsure |= static_cast<Lanes>(~(decided[0] & decided[1]) & 1) << lane;
                gathered |= static_cast<Lanes>(slots[j] >= 0 ? 1 : 0) << lane;
            }
        }
        for (Lanes lanes = unsure & gathered; lanes != 0; lanes &= lanes - 1) {
            const int lane = std::countr_zero(lanes);
            const double cx = xs[lane % K];
            const double cy = padded_ys_[static_cast<std::size_t>(row + lane / K)];
            const Lanes bit = Lanes{1} << lane;
            in_last = InsidePlot(raw.last_x, raw.last_y, cx, cy) ? (in_last | bit) : (in_last & ~bit);
            in_first = InsidePlot(first_x, first_y, cx, cy) ? (in_first | bit) : (in_first & ~bit);
        }
    }

    // Files the pulse in the circles of `filed` of the window at (column, row).
    template <int Side>
    void FileWindow(const RawPulse& raw, std::int32_t column, std::int32_t row, Lanes filed, Lanes in_last,
                    Lanes in_first) {
        const int K = Side > 0 ? Side : window_;
        if (filed == 0) return;
        if (!normalized_) {
            Normalize(raw);
            normalized_ = true;
        }
        FileLanes(K, column, row, filed, in_last, in_first);
    }

    // Files the normalised pulse in the circles of `filed` of the side x side circles
    // from padded (column, row) on.
    [[gnu::always_inline]] void FileLanes(int side, std::int32_t column, std::int32_t row, Lanes filed, Lanes in_last,
                                          Lanes in_first) {
        for (Lanes lanes = filed; lanes != 0; lanes &= lanes - 1) {
            const int lane = std::countr_zero(lanes);
            File(PaddedSlot(row + lane / side, column + lane % side), ((in_first >> lane) & 1U) != 0,
                 ((in_last >> lane) & 1U) != 0);
        }
    }

    // Files the pulse in circle `k` (AddPulseToPlot's crossed marks: a last echo inside
    // puts its first-echo height in the first-echo sample, a first echo inside its
    // last-echo height in the last-echo sample).
    // Without a branch on the marks: each height is written at its sample's cursor, which
    // moves on only where the mark is set (a sample always has room for one more).
    [[gnu::always_inline]] void File(std::int32_t k, bool inside_first, bool inside_last) {
        Cursors& at = cursors_[static_cast<std::size_t>(k)];
        ++at.pulses;
        at.unsortable |= unsortable_;
        *at.first = heights_.first;
        at.first += inside_last ? 1 : 0;
        *at.last = heights_.last;
        at.last += inside_first ? 1 : 0;
        if (at.first == at.first_end || at.last == at.last_end) [[unlikely]] Grow(k);
    }

    // More room for circle k's samples: twice what they hold.
    [[gnu::noinline]] void Grow(std::int32_t k) {
        CircleSamples& circle = out_.circles[static_cast<std::size_t>(k)];
        Cursors& at = cursors_[static_cast<std::size_t>(k)];
        const auto grow = [](LargeVector<float>& sample, float*& cursor, float*& end) {
            const auto filled = static_cast<std::size_t>(cursor - sample.data());
            if (cursor == end) sample.resize(2 * sample.size() + 16);
            cursor = sample.data() + filled;
            end = sample.data() + sample.size();
        };
        grow(circle.first, at.first, at.first_end);
        grow(circle.last, at.last, at.last_end);
    }

    // The circles of a pulse by the windows of its echoes: one window where both echoes
    // share it, else the first echo's without the circles the last echo's window tested.
    // Side is the window's side, or 0 for window_.
    template <int Side>
    void AddInWindows(const RawPulse& raw, double first_x, double first_y, bool own_first) {
        const int K = Side > 0 ? Side : window_;
        normalized_ = false;
        std::int32_t last_column = 0, last_row = 0;
        WindowOf(raw.last_x, raw.last_y, last_column, last_row);
        std::int32_t first_column = last_column, first_row = last_row;
        if (own_first) WindowOf(first_x, first_y, first_column, first_row);
        Lanes in_last = 0, in_first = 0, gathered = 0;
        TestWindow<Side>(raw, first_x, first_y, last_column, last_row, in_last, in_first, gathered);
        FileWindow<Side>(raw, last_column, last_row, (in_last | in_first) & gathered, in_last, in_first);
        if (first_column == last_column && first_row == last_row) return;
        TestWindow<Side>(raw, first_x, first_y, first_column, first_row, in_last, in_first, gathered);
        for (int i = 0; i < K; ++i) {
            for (int j = 0; j < K; ++j) {
                const std::int32_t dr = first_row + i - last_row;
                const std::int32_t dc = first_column + j - last_column;
                if (dr >= 0 && dr < K && dc >= 0 && dc < K) gathered &= ~(Lanes{1} << (i * K + j));
            }
        }
        FileWindow<Side>(raw, first_column, first_row, (in_last | in_first) & gathered, in_last, in_first);
    }

    // Whether every centre of the padded lattice lies within a hair of its place on a
    // lattice of even steps from the first, as the frame's verdicts take them.
    bool LatticeIsEven() const {
        const double step = lattice_.step;
        for (std::size_t c = 0; c < padded_xs_.size(); ++c) {
            if (!(std::fabs(padded_xs_[c] - (padded_xs_[0] + step * static_cast<double>(c))) <= kLatticeHair)) return false;
        }
        for (std::size_t r = 0; r < padded_ys_.size(); ++r) {
            if (!(std::fabs(padded_ys_[r] - (padded_ys_[0] - step * static_cast<double>(r))) <= kLatticeHair)) return false;
        }
        return true;
    }

    // Which circles of each lattice square's frame are gathered.
    void FrameGathered() {
        const std::int32_t side = frame_->side();
        const std::int32_t low = frame_->low();
        frame_low_ = low;
        frame_end_u_ = static_cast<double>(padded_columns_ - side + low + 1);
        frame_end_v_ = static_cast<double>(padded_rows_ - side + low + 1);
        frame_gathered_.assign(static_cast<std::size_t>(padded_rows_) * static_cast<std::size_t>(padded_columns_), 0);
        for (std::int32_t row = low; row <= padded_rows_ - side + low; ++row) {
            for (std::int32_t column = low; column <= padded_columns_ - side + low; ++column) {
                LatticeFrame::Lanes lanes = 0;
                for (std::int32_t i = 0; i < side; ++i) {
                    for (std::int32_t j = 0; j < side; ++j) {
                        if (PaddedSlot(row - low + i, column - low + j) >= 0) {
                            lanes = static_cast<LatticeFrame::Lanes>(lanes | (1U << (i * side + j)));
                        }
                    }
                }
                frame_gathered_[static_cast<std::size_t>(row) * static_cast<std::size_t>(padded_columns_) +
                                static_cast<std::size_t>(column)] = lanes;
            }
        }
    }

    std::int32_t PaddedSlot(std::int32_t row, std::int32_t column) const {
        return padded_slot_[static_cast<std::size_t>(row) * static_cast<std::size_t>(padded_columns_) +
                            static_cast<std::size_t>(column)];
    }

    // The lattice square of (x, y) (its north-west point's padded column and row) and its
    // small square, when the square's frame lies in the padded lattice; false otherwise
    // (a point not a number among them).
    [[gnu::always_inline]] bool FrameSquare(double x, double y, std::int32_t& column, std::int32_t& row,
                                            const LatticeFrame::Square*& square) const {
        const double u = (x - padded_xs_[0]) * inverse_step_;
        const double v = (padded_ys_[0] - y) * inverse_step_;
        if (!(u >= frame_low_ && u < frame_end_u_ && v >= frame_low_ && v < frame_end_v_)) return false;
        column = static_cast<std::int32_t>(u);  // not negative: the floor
        row = static_cast<std::int32_t>(v);
        const auto a = static_cast<std::int32_t>((u - column) * LatticeFrame::kSquares);
        const auto b = static_cast<std::int32_t>((v - row) * LatticeFrame::kSquares);
        square = &frame_->At(a, b);
        return true;
    }

    // The circles of a pulse whose echoes lie in one lattice square, by the frame's
    // verdicts, InsidePlot deciding those left unsure; false (nothing filed) for a pulse
    // whose echoes lie in different squares or outside the frames. A first echo that is
    // not its own lies where the last does, in the same circles.
    template <int Side>
    [[gnu::always_inline]] bool AddInFrame(const RawPulse& raw, double first_x, double first_y, bool own_first) {
        std::int32_t column = 0, row = 0;
        const LatticeFrame::Square* last = nullptr;
        if (!FrameSquare(raw.last_x, raw.last_y, column, row, last)) return false;
        const LatticeFrame::Square* first = last;
        if (own_first) {
            std::int32_t first_column = 0, first_row = 0;
            if (!FrameSquare(first_x, first_y, first_column, first_row, first) || first_column != column ||
                first_row != row) {
                return false;
            }
        }
        const Lanes gathered = frame_gathered_[static_cast<std::size_t>(row) * static_cast<std::size_t>(padded_columns_) +
                                               static_cast<std::size_t>(column)];
        constexpr std::int32_t low = (Side - 2) / 2;  // a frame's side is 2 + 2 x its low
        const std::int32_t row0 = row - low;
        const std::int32_t column0 = column - low;
        // The verdicts with the unsure circles decided, for an echo at (x, y).
        const auto inside = [&](const LatticeFrame::Square& square, double x, double y) {
            Lanes in = square.inside;
            for (Lanes lanes = square.unsure & gathered; lanes != 0; lanes &= lanes - 1) {
                const int lane = std::countr_zero(lanes);
                if (InsidePlot(x, y, padded_xs_[static_cast<std::size_t>(column0 + lane % Side)],
                               padded_ys_[static_cast<std::size_t>(row0 + lane / Side)])) {
                    in |= Lanes{1} << lane;
                }
            }
            return in;
        };
        const Lanes in_last = inside(*last, raw.last_x, raw.last_y);
        const Lanes in_first = own_first ? inside(*first, first_x, first_y) : in_last;
        const Lanes filed = (in_last | in_first) & gathered;
        if (filed == 0) return true;
        Normalize(raw);
        FileLanes(Side, column0, row0, filed, in_last, in_first);
        return true;
    }

    // The pulse's heights for filing.
    [[gnu::always_inline]] void Normalize(const RawPulse& raw) {
        heights_ = NormalizeHeightsWith(raw, model_, [](NormalizationMessage) {});
        unsortable_ = UnsortableHeight(heights_.first) || UnsortableHeight(heights_.last);
    }

    std::int32_t Slot(std::int32_t r, std::int32_t c) const {
        return lattice_.slot[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)];
    }

    // One pulse: its messages, and the circles it is filed in.
    void Add(const RawPulse& raw) {
        const FirstEcho first = FirstEchoOf(raw);
        const bool own_first = first != FirstEcho::Last;
        const double first_x = own_first ? raw.first_x : raw.last_x;
        const double first_y = own_first ? raw.first_y : raw.last_y;
        if (!ShowsNoNormalizationMessage(raw, first, box_)) ShowMessages(raw, first);
        if (window_ == 0) return;
        if (frame_ != nullptr) {
            if (frame_->side() == 2 ? AddInFrame<2>(raw, first_x, first_y, own_first)
                                    : AddInFrame<4>(raw, first_x, first_y, own_first)) {
                return;
            }
        }
        switch (window_) {
            case 1: return AddInWindows<1>(raw, first_x, first_y, own_first);
            case 2: return AddInWindows<2>(raw, first_x, first_y, own_first);
            case 3: return AddInWindows<3>(raw, first_x, first_y, own_first);
            case 4: return AddInWindows<4>(raw, first_x, first_y, own_first);
            default: return AddInWindows<0>(raw, first_x, first_y, own_first);
        }
    }

    [[gnu::noinline]] void ShowMessages(const RawPulse& raw, FirstEcho first) {
        ShowNormalizationMessages(raw, first, model_, box_, [this](NormalizationMessage kind) { out_.messages.Add(kind); });
    }

    const TerrainModel& model_;
    ZmodelInnerBox box_;
    const LatticeCircles& lattice_;
    std::int32_t columns_;
    std::int32_t rows_;
    double inverse_step_;
    TileLatticeCircles& out_;
    bool normalized_ = false;
    EchoHeights heights_;
    // Whether either of heights_ is UnsortableHeight: the circles it is filed in are
    // marked so, whichever of their samples take it (the mark only sends a circle the
    // long way, to Heapsort).
    bool unsortable_ = false;
    // Where each circle's samples are filled (by slot), and how far
    // they may be before they need more room.
    struct Cursors {
        float* first = nullptr;
        float* first_end = nullptr;
        float* last = nullptr;
        float* last_end = nullptr;
        std::int32_t pulses = 0;
        bool unsortable = false;
    };
    std::vector<Cursors> cursors_;
    // The padded lattice of the windows (window_ circles a side; 0 for none).
    std::int32_t window_ = 0;
    std::int32_t padded_columns_ = 0;
    std::int32_t padded_rows_ = 0;
    std::vector<double> padded_xs_;
    std::vector<double> padded_ys_;
    std::vector<std::int32_t> padded_slot_;
    double last_start_column_ = 0;
    double last_start_row_ = 0;
    // The frame's verdicts, where the lattice is even enough for them (else nullptr), and
    // for each lattice square (by its north-west point) which circles of its frame are
    // gathered; a point's square lies in [frame_low_, frame_end_u_) x [frame_low_, frame_end_v_).
    const LatticeFrame* frame_ = nullptr;
    std::vector<LatticeFrame::Lanes> frame_gathered_;
    double frame_low_ = 0;
    double frame_end_u_ = 0;
    double frame_end_v_ = 0;
};

}  // namespace

void ReserveLatticeRoom(const LatticeCircles& lattice, std::size_t records, TileLatticeCircles& tile) {
    const auto columns = static_cast<std::int32_t>(lattice.xs.size());
    const auto rows = static_cast<std::int32_t>(lattice.ys.size());
    std::vector<std::pair<std::size_t, std::size_t>> needs;  // (entries, slot)
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::int32_t k =
                lattice.slot[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
            if (k < 0) continue;
            const double share =
                ShareInTile(lattice.tile, lattice.xs[static_cast<std::size_t>(c)], lattice.ys[static_cast<std::size_t>(r)]);
            needs.emplace_back(static_cast<std::size_t>(1.2 * share * static_cast<double>(records)) + 16,
                               static_cast<std::size_t>(k));
        }
    }
    std::vector<CircleSamples> room = std::move(tile.circles);
    room.resize(lattice.gathered);
    tile.circles.assign(room.size(), CircleSamples{});
    std::sort(room.begin(), room.end(),
              [](const CircleSamples& a, const CircleSamples& b) { return a.first.capacity() > b.first.capacity(); });
    std::sort(needs.begin(), needs.end(), std::greater<>());
    for (std::size_t i = 0; i < needs.size(); ++i) {
        CircleSamples& circle = tile.circles[needs[i].second];
        circle = std::move(room[i]);
        ClearSamples(circle);
        circle.first.reserve(needs[i].first);
        circle.last.reserve(needs[i].first);
    }
    tile.room_records = records;
}

Result<bool> ReadTileLatticeCircles(const std::filesystem::path& path, const TerrainModel& model,
                                    std::vector<unsigned char>& buffer, const LatticeCircles& lattice,
                                    TileLatticeCircles& tile, const LatticeFrame* frame) {
    if (!(lattice.step >= kFinestLatticeStep)) {
        return Failure{"The circles of " + DisplayPath(path) + " lie closer than a lattice read takes."};
    }
    try {
        const std::optional<LatticeFrame> own_frame =
            frame == nullptr ? std::optional<LatticeFrame>(LatticeFrame(lattice.step)) : std::nullopt;
        LatticeGatherer gatherer(model, lattice, frame != nullptr ? *frame : *own_frame, tile);
        auto count = GatherTileRecords(path, buffer, gatherer);
        if (!count) return Failure{count.error()};
        gatherer.Finish();
        tile.loaded_count = *count;
        return true;
    } catch (const std::bad_alloc&) {
        return Failure{OutOfMemoryForTile(path)};
    }
}

}  // namespace kuvo3
