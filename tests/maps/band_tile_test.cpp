/*
 * Checks that a circle query on an indexed tile files the same pulses, in the same order, as
 * offering every pulse of the tile to the plot one by one. AddPulseToPlot builds the reference
 * record and BandTile::OfferCircle fills a second one for the same centre. The two are compared
 * field by field, so a pulse that is lost, added or moved within the list fails the test.
 */
#include "maps/band_tile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kuvo3 {
namespace {

// NaN compares unequal to itself, so two missing coordinates need the second test to count as the
// same value.
template <class T>
bool Same(T a, T b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool SameRecord(const PlotRecord& a, const PlotRecord& b) {
    if (a.pulse_count != b.pulse_count || a.first_count != b.first_count || a.last_count != b.last_count ||
        a.pulse_list.size() != b.pulse_list.size()) {
        return false;
    }
    // Pulses are compared by position in the list, so the same pulses in another order make the
    // records differ.
    for (std::size_t i = 0; i < a.pulse_list.size(); ++i) {
        const Pulse& p = a.pulse_list[i];
        const Pulse& q = b.pulse_list[i];
        if (p.first_in_sample != q.first_in_sample || p.last_in_sample != q.last_in_sample || !Same(p.first_x, q.first_x) ||
            !Same(p.first_y, q.first_y) || !Same(p.first_h, q.first_h) || !Same(p.last_x, q.last_x) ||
            !Same(p.last_y, q.last_y) || !Same(p.last_h, q.last_h) || !Same(p.first_z, q.first_z) ||
            !Same(p.last_z, q.last_z)) {
            return false;
        }
    }
    return true;
}

// A tile whose pulses include the awkward ones: echoes far apart, echoes outside the
// tile, positions that are not numbers, and pulses exactly on the circle.
Pulses AwkwardPulses(double west, double south) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> across(-5.0, 105.0);
    std::uniform_real_distribution<double> apart(-2.0, 2.0);
    Pulses pulses;
    for (int i = 0; i < 20000; ++i) {
        Pulse p;
        p.last_x = west + across(rng);
        p.last_y = south + across(rng);
        p.first_x = p.last_x + apart(rng);
        p.first_y = p.last_y + apart(rng);
        // 37 and 23 share no factor, so a pair of heights comes back only after 851 pulses, which
        // helps to tell swapped pulses apart.
        p.first_h = static_cast<float>(i % 37);
        p.last_h = static_cast<float>(i % 23);
        pulses.push_back(p);
    }
    pulses[10].first_x = west + 50 + 11.0;  // first echo near the circle, last echo far away
    pulses[10].first_y = south + 50;
    pulses[10].last_x = west + 3000;
    pulses[11].last_x = NAN;                // no last position, first echo inside
    pulses[11].first_x = west + 52;
    pulses[11].first_y = south + 48;
    pulses[12].last_x = west + 50 - 11.28;  // exactly on the circle: outside
    pulses[12].last_y = south + 50;
    pulses[12].first_x = pulses[12].last_x;
    pulses[12].first_y = pulses[12].last_y;
    pulses[13].first_x = INFINITY;
    return pulses;
}

TEST(BandTile, OffersExactlyThePulsesAFullScanWouldFileInRecordOrder) {
    const double west = 2514500;
    const double south = 6855700;
    const Pulses pulses = AwkwardPulses(west, south);
    const BandTile tile = BandTile::FromPulses(pulses);
    // One buffer serves all the circles, so anything an earlier circle leaves in it would show as
    // a mismatch.
    std::vector<std::int32_t> scratch;
    // At 111.27 a circle of 11.28 m reaches 1 cm over the east edge at 100; at -40, -40 it stays
    // clear of the generated echoes.
    const double centres[][2] = {{50, 50}, {0, 0}, {100, 100}, {-11, 50}, {111.27, 50}, {3.3, 97.1}, {-40, -40}};
    for (const auto& c : centres) {
        const double x = west + c[0];
        const double y = south + c[1];
        PlotRecord full;
        for (const Pulse& p : pulses) AddPulseToPlot(full, x, y, p);
        PlotRecord indexed;
        tile.OfferCircle(x, y, indexed, scratch);
        EXPECT_TRUE(SameRecord(full, indexed)) << c[0] << " " << c[1] << ": " << full.pulse_count << " vs "
                                               << indexed.pulse_count;
    }
}

TEST(BandTile, EmptyAndOnePointTilesAnswerToo) {
    std::vector<std::int32_t> scratch;
    PlotRecord record;
    BandTile::FromPulses({}).OfferCircle(0, 0, record, scratch);
    EXPECT_EQ(record.pulse_count, 0);
    Pulse p;
    p.first_x = p.last_x = 10;
    p.first_y = p.last_y = 20;
    const BandTile one = BandTile::FromPulses({p, p});
    // The record is not reset between circles: at 5 m both copies are added, at 20 m neither is,
    // so the count stays 2.
    one.OfferCircle(10, 25, record, scratch);
    EXPECT_EQ(record.pulse_count, 2);
    one.OfferCircle(10, 40, record, scratch);
    EXPECT_EQ(record.pulse_count, 2);
}

}  // namespace
}  // namespace kuvo3
