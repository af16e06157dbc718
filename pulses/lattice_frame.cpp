#include "pulses/lattice_frame.h"

#include <algorithm>
#include <cmath>

#include "pulses/plot_record.h"

namespace kuvo3 {
namespace {

// How far from its computed place a point may truly lie, in metres: the centres' hair and
// far more than the rounding of the lattice coordinates.
constexpr double kPlaceMargin = 1e-5;
// A circle whose centre lies further than this from a point surely does not hold it.
constexpr double kFrameReach = kPlotRadius + 1e-3;
// The squares of distance within which InsidePlot's square decides without its root, less
// the rounding of the square itself.
constexpr double kInsideSquare = (kPlotRadius - 2e-6) * (kPlotRadius - 2e-6);
constexpr double kOutsideSquare = (kPlotRadius + 2e-6) * (kPlotRadius + 2e-6);

// The least and greatest absolute value over [low, high].
double LeastAbs(double low, double high) { return low > 0 ? low : high < 0 ? -high : 0.0; }
double GreatestAbs(double low, double high) { return std::max(std::fabs(low), std::fabs(high)); }

}  // namespace

LatticeFrame::LatticeFrame(double step) {
    static_assert(kMaxSide * kMaxSide <= 16, "a frame's circles fill the lanes");
    if (!(step > 0) || !std::isfinite(step)) return;
    const double low = std::floor(kFrameReach / step);
    if (2 + 2 * low > kMaxSide) return;
    low_ = static_cast<std::int32_t>(low);
    side_ = 2 + 2 * low_;
    squares_.resize(static_cast<std::size_t>(kSquares) * kSquares);
    // The distances along one axis from the points of small square q to frame centre k, in
    // metres, with the margin.
    const auto span = [&](std::int32_t q, std::int32_t k, double& least, double& greatest) {
        const double offset = static_cast<double>(k - low_);
        const double from = (static_cast<double>(q) / kSquares - offset) * step - kPlaceMargin;
        const double to = (static_cast<double>(q + 1) / kSquares - offset) * step + kPlaceMargin;
        least = LeastAbs(from, to);
        greatest = GreatestAbs(from, to);
    };
    for (std::int32_t b = 0; b < kSquares; ++b) {
        for (std::int32_t a = 0; a < kSquares; ++a) {
            Square& square = squares_[static_cast<std::size_t>(b) * kSquares + static_cast<std::size_t>(a)];
            for (std::int32_t i = 0; i < side_; ++i) {
                double least_v = 0, greatest_v = 0;
                span(b, i, least_v, greatest_v);
                for (std::int32_t j = 0; j < side_; ++j) {
                    double least_u = 0, greatest_u = 0;
                    span(a, j, least_u, greatest_u);
                    const auto bit = static_cast<Lanes>(1U << (i * side_ + j));
                    const double nearest = least_u * least_u + least_v * least_v;
                    const double furthest = greatest_u * greatest_u + greatest_v * greatest_v;
                    if (furthest < kInsideSquare) {
                        square.inside = static_cast<Lanes>(square.inside | bit);
                    } else if (!(nearest > kOutsideSquare)) {
                        square.unsure = static_cast<Lanes>(square.unsure | bit);
                    }
                }
            }
        }
    }
}

}  // namespace kuvo3
