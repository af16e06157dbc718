#include "pulses/lattice_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "pulses/plot_record.h"

namespace kuvo3 {
namespace {

// Points of every small square, many of them within a few micrometres of a circle's rim,
// on lattices in survey coordinates whose centres lie a hair off their places: a circle
// the frame says surely holds a point holds it, one it says surely does not (or one
// outside the frame) does not, by InsidePlot.
TEST(LatticeFrame, VerdictsAreInsidePlotsWhereverTheyAreSure) {
    constexpr double kX0 = 2515012.5;
    constexpr double kY0 = 6857987.5;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double step : {50.0, 20.0, 12.5, 10.0, 6.0}) {
        const LatticeFrame frame(step);
        ASSERT_TRUE(frame.Usable()) << step;
        EXPECT_EQ(frame.side(), step > kPlotRadius ? 2 : 4) << step;
        // Centres of a lattice square (5, 7) and its neighbours, a hair off.
        const auto centre_x = [&](std::int32_t c) { return kX0 + step * c + (c % 3 - 1) * 0.5 * kLatticeHair; };
        const auto centre_y = [&](std::int32_t r) { return kY0 - step * r - (r % 2) * 0.5 * kLatticeHair; };
        std::int64_t unsure = 0;
        std::int64_t sure = 0;
        for (int n = 0; n < 60000; ++n) {
            double u = 5 + unit(random);
            double v = 7 + unit(random);
            if (n % 2 == 0) {
                // On the rim of one of the frame's circles, give or take a few micrometres.
                const int k = n / 2 % (frame.side() * frame.side());
                const double angle = 2 * M_PI * unit(random);
                const double radius = kPlotRadius + (unit(random) - 0.5) * 8e-6;
                const double x = centre_x(5 - frame.low() + k % frame.side()) + radius * std::cos(angle);
                const double y = centre_y(7 - frame.low() + k / frame.side()) + radius * std::sin(angle);
                u = (x - kX0) / step;
                v = (kY0 - y) / step;
                if (!(std::floor(u) == 5 && std::floor(v) == 7)) continue;
            }
            const double x = kX0 + u * step;
            const double y = kY0 - v * step;
            const double fu = (x - kX0) * (1 / step) - 5;
            const double fv = (kY0 - y) * (1 / step) - 7;
            if (!(fu >= 0 && fu < 1 && fv >= 0 && fv < 1)) continue;
            const auto& square = frame.At(static_cast<std::int32_t>(fu * LatticeFrame::kSquares),
                                          static_cast<std::int32_t>(fv * LatticeFrame::kSquares));
            EXPECT_EQ(square.inside & square.unsure, 0);
            for (std::int32_t r = 7 - 4; r <= 7 + 5; ++r) {
                for (std::int32_t c = 5 - 4; c <= 5 + 5; ++c) {
                    const std::int32_t i = r - (7 - frame.low());
                    const std::int32_t j = c - (5 - frame.low());
                    const bool in_frame = i >= 0 && j >= 0 && i < frame.side() && j < frame.side();
                    const int bit = in_frame ? 1 << (i * frame.side() + j) : 0;
                    const bool holds = InsidePlot(x, y, centre_x(c), centre_y(r));
                    if (in_frame && (square.unsure & bit) != 0) {
                        ++unsure;
                        continue;
                    }
                    ++sure;
                    ASSERT_EQ(holds, in_frame && (square.inside & bit) != 0)
                        << step << " m, point " << u << ", " << v << ", circle " << c << ", " << r;
                }
            }
        }
        // The verdicts leave few points to InsidePlot.
        EXPECT_LT(unsure * 20, sure) << step;
    }
}

TEST(LatticeFrame, IsUnusableForLatticesTooFineOrNotANumber) {
    for (const double step : {5.0, 3.0, 0.0, -10.0, std::nan("")}) EXPECT_FALSE(LatticeFrame(step).Usable()) << step;
}

}  // namespace
}  // namespace kuvo3
