/*
 * Checks how pulses are filed into a plot's record and how plot numbers select that record. Each
 * case builds pulses at known offsets from a centre, passes them to AddPulseToPlot and compares
 * the three counts and the stored entries. A pulse is filed when at least one echo lies within
 * 11.28 of the centre, and its marks are crossed: the last echo's position decides first_in_sample
 * and first_count, the first echo's decides last_in_sample and last_count. The final cases key a
 * map of records by PlotRecordNumber, so that repeated numbers share one record.
 */
#include "pulses/plot_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace kuvo3 {
namespace {

constexpr double kCentreX = 2514567.25;
constexpr double kCentreY = 6855432.75;

// A normalised pulse with distinct values in every field, its echoes at the given
// offsets from the plot centre.
Pulse PulseAt(double first_dx, double first_dy, double last_dx, double last_dy, float tag = 0) {
    Pulse p;
    p.first_x = kCentreX + first_dx;
    p.first_y = kCentreY + first_dy;
    // The tag shifts only the elevations and heights, so pulses at the same place can be told
    // apart. The fractions are quarters, which a float holds exactly at the sizes used here, so
    // exact comparison works.
    p.first_z = 120.5F + tag;
    p.first_h = 18.25F + tag;
    p.last_x = kCentreX + last_dx;
    p.last_y = kCentreY + last_dy;
    p.last_z = 103.75F + tag;
    p.last_h = 1.5F + tag;
    return p;
}

// Compares with exact equality, since filing must copy the values unchanged. The two sample marks
// are left out because the entry gets its own from the circle tests.
void ExpectSameValues(const Pulse& entry, const Pulse& pulse) {
    EXPECT_EQ(entry.first_x, pulse.first_x);
    EXPECT_EQ(entry.first_y, pulse.first_y);
    EXPECT_EQ(entry.first_z, pulse.first_z);
    EXPECT_EQ(entry.first_h, pulse.first_h);
    EXPECT_EQ(entry.last_x, pulse.last_x);
    EXPECT_EQ(entry.last_y, pulse.last_y);
    EXPECT_EQ(entry.last_z, pulse.last_z);
    EXPECT_EQ(entry.last_h, pulse.last_h);
}

struct MembershipCase {
    const char* name;
    Pulse pulse;
    bool filed;
    bool first_in_sample;  // expected marks of the entry
    bool last_in_sample;
};

TEST(AddPulseToPlot, MarksTheSamplesCrossedOverBetweenTheEchoes) {
    // Distances from the centre decide each row: (-8, 7.9) is about 11.24 away and inside, while
    // (11.5, 0) and (0, 11.3) are just outside. In the second row only the last echo is inside, so
    // the entry is marked first_in_sample and not last_in_sample.
    const MembershipCase cases[] = {
        {"both inside", PulseAt(3, -4, 1, 1), true, true, true},
        {"only the last echo inside", PulseAt(11.5, 0, 0, 11.2), true, true, false},
        {"only the first echo inside", PulseAt(-8, 7.9, 30, 0), true, false, true},
        {"neither inside", PulseAt(0, 11.3, -40, -40), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlotRecord record;
        AddPulseToPlot(record, kCentreX, kCentreY, c.pulse);
        if (!c.filed) {
            EXPECT_EQ(record.pulse_count, 0);
            EXPECT_EQ(record.first_count, 0);
            EXPECT_EQ(record.last_count, 0);
            EXPECT_TRUE(record.pulse_list.empty());
            // A pulse that is not filed leaves no entry, so the element checks below would have
            // nothing to index.
            continue;
        }
        EXPECT_EQ(record.pulse_count, 1);
        EXPECT_EQ(record.first_count, c.first_in_sample ? 1 : 0);
        EXPECT_EQ(record.last_count, c.last_in_sample ? 1 : 0);
        ASSERT_EQ(record.pulse_list.size(), 1U);
        EXPECT_EQ(record.pulse_list[0].first_in_sample, c.first_in_sample);
        EXPECT_EQ(record.pulse_list[0].last_in_sample, c.last_in_sample);
        ExpectSameValues(record.pulse_list[0], c.pulse);
    }
}

TEST(AddPulseToPlot, AnEchoExactlyOnTheCircleIsOutside) {
    // Centred on the origin, so that the distances are exactly the offsets.
    const double r = 11.28;
    // The neighbouring double is only about 2e-15 away. Around kCentreX doubles are roughly 5e-10
    // apart, so adding the centre would swallow this step.
    const double just_inside = std::nextafter(r, 0.0);
    struct Case {
        double dx;
        double dy;
        bool inside;
    };
    const Case cases[] = {
        {r, 0, false}, {-r, 0, false}, {0, r, false}, {0, -r, false},
        {just_inside, 0, true}, {0, -just_inside, true}, {std::nextafter(r, 20.0), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // The other echo sits at (100, 100), far outside, so the echo under test alone decides
        // whether the pulse is filed and which count rises.
        for (const bool use_last : {true, false}) {
            Pulse p;
            p.first_x = use_last ? 100 : c.dx;
            p.first_y = use_last ? 100 : c.dy;
            p.last_x = use_last ? c.dx : 100;
            p.last_y = use_last ? c.dy : 100;
            PlotRecord record;
            AddPulseToPlot(record, 0, 0, p);
            EXPECT_EQ(record.pulse_count, c.inside ? 1 : 0);
            EXPECT_EQ(record.first_count, c.inside && use_last ? 1 : 0);
            EXPECT_EQ(record.last_count, c.inside && !use_last ? 1 : 0);
        }
    }
}

TEST(AddPulseToPlot, TheEntryTakesItsMarksFromTheTestsNotFromThePulse) {
    Pulse p = PulseAt(0, 0, 20, 0);  // only the first echo inside
    // Both marks are preset to the opposite of the expected result, so an entry that simply copied
    // them would fail.
    p.first_in_sample = true;
    p.last_in_sample = false;
    PlotRecord record;
    AddPulseToPlot(record, kCentreX, kCentreY, p);
    ASSERT_EQ(record.pulse_list.size(), 1U);
    EXPECT_FALSE(record.pulse_list[0].first_in_sample);
    EXPECT_TRUE(record.pulse_list[0].last_in_sample);
}

TEST(AddPulseToPlot, FilesInOfferOrderAndCountsEachSample) {
    const std::vector<Pulse> offered = {
        PulseAt(1, 1, 1, 1, 0),     // both
        PulseAt(50, 0, 50, 0, 1),   // neither
        PulseAt(20, 0, 2, 2, 2),    // last only
        PulseAt(-5, 5, -20, 0, 3),  // first only
        PulseAt(0, 0, 0, 0, 4),     // both
        PulseAt(0, 15, 0, 12, 5),   // neither
        PulseAt(0, 12, 0, -6, 6),   // last only
    };
    PlotRecord record;
    for (const auto& p : offered) AddPulseToPlot(record, kCentreX, kCentreY, p);

    // Offers 0, 2, 3, 4 and 6 are filed. The last echo is inside for 0, 2, 4 and 6, giving
    // first_count 4; the first echo is inside for 0, 3 and 4, giving last_count 3.
    EXPECT_EQ(record.pulse_count, 5);
    EXPECT_EQ(record.first_count, 4);
    EXPECT_EQ(record.last_count, 3);
    const std::vector<std::size_t> filed = {0, 2, 3, 4, 6};
    ASSERT_EQ(record.pulse_list.size(), filed.size());
    for (std::size_t i = 0; i < filed.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameValues(record.pulse_list[i], offered[filed[i]]);
    }
}

TEST(AddPulseToPlot, KeepsEveryPulseBeyondElevenHundredFifty) {
    PlotRecord record;
    constexpr int kOffered = 1300;
    for (int i = 0; i < kOffered; ++i) {
        const double angle = 0.01 * i;
        // The reach peaks at 11.0 * 99 / 100 = 10.89, below 11.28, and the last echo is at the
        // centre, so each pulse counts in both samples.
        const double reach = 11.0 * (i % 100) / 100.0;
        AddPulseToPlot(record, kCentreX, kCentreY,
                       PulseAt(reach * std::cos(angle), reach * std::sin(angle), 0, 0, static_cast<float>(i)));
    }
    EXPECT_EQ(record.pulse_count, kOffered);
    EXPECT_EQ(record.first_count, kOffered);
    EXPECT_EQ(record.last_count, kOffered);
    ASSERT_EQ(record.pulse_list.size(), static_cast<std::size_t>(kOffered));
    // Indexes 1149 and 1150 are the 1150th and 1151st entries. The tag equals the offer index, so
    // a dropped or overwritten entry would shift these elevations.
    EXPECT_EQ(record.pulse_list[1149].first_z, 120.5F + 1149.0F);
    EXPECT_EQ(record.pulse_list[1150].first_z, 120.5F + 1150.0F);
    EXPECT_EQ(record.pulse_list.back().first_z, 120.5F + 1299.0F);
}

TEST(PlotRecordNumber, RoundsToTheNearestWholeNumberHalvesToEven) {
    // Ties go to the even neighbour: 0.5 and 2.5 go down to 0 and 2, while 1.5 and 3.5 go up to 2
    // and 4.
    const double cases[][2] = {
        {1, 1}, {224, 224}, {7.4, 7}, {7.6, 8}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {224.5, 224}, {-0.5, -0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(PlotRecordNumber(c[0]), c[1]) << c[0];
}

TEST(Plots, APlotNumberGivenTwiceKeepsGathering) {
    std::map<double, PlotRecord> plots;  // records by whole plot number, as the run keeps them
    // The first line of plot 12 and a line of plot 13 in the same tile.
    const Pulse a = PulseAt(1, 0, 1, 0, 1);
    const Pulse b = PulseAt(2, 0, 30, 0, 2);
    // Indexing the map creates an empty record the first time a number appears and returns the
    // same record afterwards.
    AddPulseToPlot(plots[PlotRecordNumber(12)], kCentreX, kCentreY, a);
    AddPulseToPlot(plots[PlotRecordNumber(12)], kCentreX, kCentreY, b);
    AddPulseToPlot(plots[PlotRecordNumber(13)], kCentreX, kCentreY, a);
    // A later line of plot 12, written 12.0, at another centre 25 m to the east.
    const Pulse c = PulseAt(25, 0, 40, 0, 3);
    AddPulseToPlot(plots[PlotRecordNumber(12.0)], kCentreX + 25, kCentreY, c);
    // Pulse a lies 24 m west of the moved centre, so it is not filed again; membership depends on
    // the centre passed with each call.
    AddPulseToPlot(plots[PlotRecordNumber(12.0)], kCentreX + 25, kCentreY, a);  // now outside

    ASSERT_EQ(plots.size(), 2U);
    const PlotRecord& twelve = plots.at(12);
    // Pulses a, b and c all have their first echo inside, hence last_count 3. Only a has its last
    // echo inside: b's is 30 m off and c's is 40 - 25 = 15 m off, hence first_count 1.
    EXPECT_EQ(twelve.pulse_count, 3);
    EXPECT_EQ(twelve.first_count, 1);
    EXPECT_EQ(twelve.last_count, 3);
    ASSERT_EQ(twelve.pulse_list.size(), 3U);
    ExpectSameValues(twelve.pulse_list[0], a);
    ExpectSameValues(twelve.pulse_list[1], b);
    ExpectSameValues(twelve.pulse_list[2], c);
    EXPECT_EQ(plots.at(13).pulse_count, 1);
}

}  // namespace
}  // namespace kuvo3
