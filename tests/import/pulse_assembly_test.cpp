/*
 * Checks how loose echoes are grouped into pulses and reduced to a first and a last return with
 * their ranges from the sensor. Each test builds echoes with E and passes them to AssemblePulses,
 * which returns the pulses and adds what it dropped or kept incomplete to a PulseDrops. The
 * grouping rests on source and GPS time, and the last test checks the order behind it,
 * PulseOrderLess, on its own.
 */
#include "import/pulse_assembly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <limits>
#include <vector>

namespace kuvo3::import {
namespace {

// An echo of the pulse fired at `time` by source 1, the `order`-th point of its file.
Echo E(std::uint32_t order, double time, std::uint8_t ret, std::uint8_t returns, double x, double y, double z,
       std::uint16_t source = 1) {
    // The fields are filled by position, so this line must follow the order of Echo's members. The
    // 0 is the scanner channel, the same for all echoes here.
    return Echo{x, y, z, time, order, source, 0, ret, returns};
}

// The sensor's height, in the same system as the echoes' z; a first return at z 160 is therefore
// 1000 - 160 = 840 away.
constexpr double kSensor = 1000.0;

TEST(PulseAssemblyTest, TakesReturnOneAndTheLastReturnOfPulsesOfOneTwoAndFourReturns) {
    // File order mixes the pulses; the pulses come out in the order of their first echoes.
    std::vector<Echo> echoes = {
        E(0, 2.0, 2, 4, 11, 21, 150),  // four returns: 2 before 1 in the file
        E(1, 2.0, 1, 4, 10, 20, 160),
        E(2, 1.0, 1, 1, 30, 40, 100),  // a single return is first and last
        E(3, 2.0, 4, 4, 12, 23, 101),
        E(4, 2.0, 3, 4, 11, 22, 120),
        E(5, 3.0, 1, 2, 50, 60, 170),
        E(6, 3.0, 2, 2, 53, 64, 110),
    };
    PulseDrops drops;
    const auto pulses = AssemblePulses(echoes, kSensor, drops);
    // The pulse of time 2.0 comes out before that of time 1.0, because its return 1 is at file
    // position 1 and the other's at 2. Time does not decide the order of the result.
    ASSERT_EQ(pulses.size(), 3U);
    EXPECT_EQ(drops.missing_first + drops.missing_last + drops.inconsistent, 0U);

    const RawPulse& four = pulses[0];  // first echo at file position 1
    EXPECT_EQ(four.first_x, 10);
    EXPECT_EQ(four.first_y, 20);
    EXPECT_EQ(four.first_z, 160.0f);
    EXPECT_EQ(four.first_range, 840.0f);
    EXPECT_EQ(four.last_x, 12);
    EXPECT_EQ(four.last_y, 23);
    EXPECT_EQ(four.last_z, 101.0f);
    // From the sensor straight above (10, 20) to (12, 23, 101): sqrt(4 + 9 + 899^2).
    EXPECT_EQ(four.last_range, static_cast<float>(std::sqrt(4.0 + 9.0 + 899.0 * 899.0)));

    const RawPulse& single = pulses[1];
    EXPECT_EQ(single.first_x, single.last_x);
    EXPECT_EQ(single.first_z, 100.0f);
    EXPECT_EQ(single.last_z, 100.0f);
    // One echo serves as both ends, so the ranges are equal to the last bit.
    EXPECT_EQ(single.first_range, single.last_range);

    const RawPulse& two = pulses[2];
    EXPECT_EQ(two.first_z, 170.0f);
    EXPECT_EQ(two.last_z, 110.0f);
    EXPECT_EQ(two.last_range, static_cast<float>(std::sqrt(9.0 + 16.0 + 890.0 * 890.0)));
    // The echo separation along the beam, as the echo selection reads it.
    EXPECT_NEAR(two.last_range - two.first_range, 60.0, 0.02);
}

TEST(PulseAssemblyTest, DropsIncompletePulsesAndCountsThemByReason) {
    struct Case {
        const char* what;
        std::vector<Echo> echoes;
        // What each counter must hold afterwards. A bad pulse is counted under one reason only:
        // return 0 of 1 also lacks its return 1, yet it counts as inconsistent and not as missing
        // its first.
        std::uint64_t missing_first;
        std::uint64_t missing_last;
        std::uint64_t inconsistent;
    };
    const std::vector<Case> cases = {
        {"last return missing", {E(0, 1, 1, 3, 0, 0, 10), E(1, 1, 2, 3, 0, 0, 9)}, 0, 1, 0},
        {"first return missing", {E(0, 1, 2, 2, 0, 0, 10)}, 1, 0, 0},
        {"return counts disagree", {E(0, 1, 1, 2, 0, 0, 10), E(1, 1, 2, 3, 0, 0, 9)}, 0, 0, 1},
        {"a return twice", {E(0, 1, 1, 2, 0, 0, 10), E(1, 1, 1, 2, 0, 0, 9), E(2, 1, 2, 2, 0, 0, 8)}, 0, 0, 1},
        {"return beyond the count", {E(0, 1, 1, 2, 0, 0, 10), E(1, 1, 3, 2, 0, 0, 9)}, 0, 0, 1},
        {"return number 0", {E(0, 1, 0, 1, 0, 0, 10)}, 0, 0, 1},
        {"no returns", {E(0, 1, 1, 0, 0, 0, 10)}, 0, 0, 1},
    };
    // Taken by copy, since the loop adds an echo to the case's own list.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.echoes.push_back(E(9, 7.0, 1, 1, 5, 5, 5));  // a good pulse beside it
        PulseDrops drops;
        const auto pulses = AssemblePulses(c.echoes, kSensor, drops);
        // The good pulse has a time of its own and must survive, so one bad pulse does not take
        // its neighbour with it.
        EXPECT_EQ(pulses.size(), 1U);
        EXPECT_EQ(drops.missing_first, c.missing_first);
        EXPECT_EQ(drops.missing_last, c.missing_last);
        EXPECT_EQ(drops.inconsistent, c.inconsistent);
    }
}

TEST(PulseAssemblyTest, KeptIncompletePulsesTakeTheLowestAndHighestReturnPresent) {
    struct Case {
        const char* what;
        std::vector<Echo> echoes;
        float first_z;
        float last_z;
        // Kept pulses have counters apart from the dropped ones. A pulse with only its middle
        // return lacks both ends and counts in both.
        std::uint64_t kept_missing_first;
        std::uint64_t kept_missing_last;
    };
    const std::vector<Case> cases = {
        {"last return missing", {E(0, 1, 2, 4, 0, 0, 9), E(1, 1, 1, 4, 0, 0, 10), E(2, 1, 3, 4, 0, 0, 8)}, 10, 8, 0, 1},
        {"first return missing", {E(0, 1, 3, 3, 0, 0, 7), E(1, 1, 2, 3, 0, 0, 9)}, 9, 7, 1, 0},
        {"only a middle return", {E(0, 1, 2, 3, 0, 0, 9)}, 9, 9, 1, 1},
        {"complete", {E(0, 1, 2, 2, 0, 0, 9), E(1, 1, 1, 2, 0, 0, 12)}, 12, 9, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Echo> echoes = c.echoes;
        echoes.push_back(E(9, 7.0, 1, 2, 5, 5, 5));  // a twice-numbered pulse is still dropped
        echoes.push_back(E(10, 7.0, 1, 2, 5, 5, 4));
        PulseDrops drops;
        const auto pulses = AssemblePulses(echoes, kSensor, drops, IncompletePulses::kKeep);
        ASSERT_EQ(pulses.size(), 1U);
        // The heights follow the return numbers and not the file order: in the first case return 2
        // is stored first, yet the pulse starts at return 1 with z 10 and ends at return 3 with z
        // 8.
        EXPECT_EQ(pulses[0].first_z, c.first_z);
        EXPECT_EQ(pulses[0].last_z, c.last_z);
        EXPECT_EQ(drops.kept_missing_first, c.kept_missing_first);
        EXPECT_EQ(drops.kept_missing_last, c.kept_missing_last);
        // With kKeep a missing return no longer drops a pulse, while contradictory numbering still
        // does.
        EXPECT_EQ(drops.missing_first + drops.missing_last, 0U);
        EXPECT_EQ(drops.inconsistent, 1U);
    }
}

TEST(PulseAssemblyTest, APulseIsOneGpsTimeOfOneSource) {
    std::vector<Echo> echoes = {
        E(0, 5.0, 1, 2, 0, 0, 20, 1),
        E(1, 5.0, 1, 2, 100, 0, 20, 2),  // same time, another flight line
        E(2, 5.0, 2, 2, 0, 0, 10, 1),
        E(3, 5.0, 2, 2, 100, 0, 10, 2),
        E(4, 5.5, 1, 1, 0, 0, 20, 1),  // same source, another time
    };
    PulseDrops drops;
    const auto pulses = AssemblePulses(echoes, kSensor, drops);
    // Grouped by time alone, the four echoes at 5.0 would form one pulse with returns 1 and 2
    // twice each, which counts as inconsistent.
    ASSERT_EQ(pulses.size(), 3U);
    EXPECT_EQ(pulses[0].first_x, 0);
    EXPECT_EQ(pulses[0].last_x, 0);
    EXPECT_EQ(pulses[1].first_x, 100);
    EXPECT_EQ(pulses[1].last_x, 100);
    EXPECT_EQ(pulses[2].last_z, 20.0f);
}

TEST(PulseAssemblyTest, ThePulseOrderSortsTimesInTheTotalOrderOfDoubles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Listed in ascending total order: negative NaN lowest, positive NaN highest, -0.0 before 0.0.
    // A plain < finds NaN neither less nor greater than anything, so sorting with it would have no
    // defined result once a NaN time turned up.
    const double times[] = {-nan, -inf, -1e300, -1.0, -std::numeric_limits<double>::denorm_min(), -0.0, 0.0,
                            std::numeric_limits<double>::denorm_min(), 1.0, 2.5e8, 1e300, inf, nan};
    const PulseOrderLess less;
    for (const double a : times) {
        for (const double b : times) {
            // Both echoes have the same source and file position, so the time alone decides.
            const Echo ea = E(5, a, 1, 1, 0, 0, 0);
            const Echo eb = E(5, b, 1, 1, 0, 0, 0);
            EXPECT_EQ(less(ea, eb), std::strong_order(a, b) < 0) << a << " " << b;
        }
    }
    // Point source before time before the file position.
    EXPECT_TRUE(less(E(9, 5.0, 1, 1, 0, 0, 0, 1), E(1, 1.0, 1, 1, 0, 0, 0, 2)));
    // Equal source and time leave the file position to decide, so position 1 does not come before
    // position 0.
    EXPECT_TRUE(less(E(1, 1.0, 1, 1, 0, 0, 0), E(0, 1.0, 1, 1, 0, 0, 0)) == false);
    EXPECT_TRUE(less(E(0, 1.0, 1, 1, 0, 0, 0), E(1, 1.0, 1, 1, 0, 0, 0)));
}

}  // namespace
}  // namespace kuvo3::import
