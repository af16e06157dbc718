// The quality flags of one map pixel, and the median of the pulse counts.
#include "maps/pixel_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "support/recording_ui.h"

namespace kuvo3 {
namespace {

// A circle whose first-echo sample holds `heights`.
PlotHeights CircleOf(std::initializer_list<float> heights) {
    PlotHeights record;
    // Each height goes in as both the first and the last echo of a pulse, so one list fills the
    // whole record.
    for (const float h : heights) FileHeights(record, true, true, h, h);
    return record;
}

// Vol comes first, N third and HGM fourth. HGM is 15 m, below the 16 m top echo of the forest
// circles, so these estimates raise no flag there.
constexpr StandAttributes kForest{120.0, 21.0, 900.0, 15.0, 19.0};
constexpr double kNone = NAN;

TEST(PixelQuality, FlagsTheEdgeOpenLandAndImplausibleEstimates) {
    struct Case {
        const char* name;
        PlotHeights circle;
        bool whole;
        StandAttributes estimates;
        std::uint8_t flags;
    };
    // The flags are compared as a whole, so a case also fails on a flag too many. The 2 m limit
    // belongs to open land: a top first echo of 2.0 is flagged, 2.01 is not. Open land with empty
    // estimates is not implausible as well, and a circle without first echoes gets neither flag.
    const Case cases[] = {
        {"forest", CircleOf({0.1F, 8.0F, 16.0F}), true, kForest, 0},
        {"forest cut by the survey's edge", CircleOf({0.1F, 16.0F}), false, kForest, kEdgeFlag},
        {"open land", CircleOf({0.1F, 1.5F, 2.0F}), true, {kNone, kNone, kNone, 0.9, kNone}, kOpenLandFlag},
        {"open land at the edge", CircleOf({0.3F}), false, {kNone, kNone, kNone, 0.9, kNone}, kEdgeFlag | kOpenLandFlag},
        {"a first echo just above 2 m is vegetation", CircleOf({0.1F, 2.01F}), true, {1, 1, 1, 2.0, 1}, 0},
        {"negative stem number", CircleOf({0.1F, 16.0F}), true, {120, 21, -1664, 15, 19}, kImplausibleFlag},
        {"negative volume", CircleOf({0.1F, 16.0F}), true, {-0.5, 21, 900, 15, 19}, kImplausibleFlag},
        {"HGM above the highest first echo", CircleOf({0.1F, 16.0F}), true, {120, 21, 900, 16.5, 19}, kImplausibleFlag},
        {"HGM at the highest first echo", CircleOf({0.1F, 16.0F}), true, {120, 21, 900, 16.0, 19}, 0},
        {"one estimate empty among written ones", CircleOf({0.1F, 16.0F}), true, {120, 21, 900, 15, kNone},
         kImplausibleFlag},
        {"no first echoes at all", PlotHeights{}, true, {kNone, kNone, kNone, kNone, kNone}, 0},
        // A sample with a NaN is sorted by Heapsort: its highest height is read from the sample.
        {"HGM above the highest first echo beside a NaN", CircleOf({0.1F, NAN, 16.0F, 3.0F}), true,
         {120, 21, 900, 16.5, 19}, kImplausibleFlag},
        {"HGM below the highest first echo beside a NaN", CircleOf({16.0F, NAN, 0.1F}), true, kForest, 0},
        {"open land beside a NaN", CircleOf({NAN, 0.1F}), true, {kNone, kNone, kNone, 0.9, kNone}, kOpenLandFlag},
    };
    for (const Case& c : cases) {
        PixelValues pixel;
        pixel.attributes = c.estimates;
        // The circle judged from its statistics, as a map's pixel is.
        testing::RecordingUi ui;
        // Changes the pixel in place, both its flags and its attributes, so the estimates have to
        // be set before this call.
        JudgeCircle(pixel, ComputeHeightStatistics(c.circle, ui), c.whole);
        EXPECT_EQ(pixel.quality, c.flags) << c.name;
        const StandAttributes& a = pixel.attributes;
        if ((c.flags & kOpenLandFlag) != 0) {
            // No trees: nothing of volume, basal area and stems; no height or diameter.
            EXPECT_TRUE(a.Vol == 0 && a.G == 0 && a.N == 0 && std::isnan(a.HGM) && std::isnan(a.DGM)) << c.name;
        } else {
            // Off open land the estimates stay as they were even when flagged: a volume of -0.5 is
            // marked implausible but still stands in the pixel. Two NaNs count as unchanged.
            EXPECT_TRUE(a.Vol == c.estimates.Vol || (std::isnan(a.Vol) && std::isnan(c.estimates.Vol))) << c.name;
            EXPECT_TRUE(a.DGM == c.estimates.DGM || (std::isnan(a.DGM) && std::isnan(c.estimates.DGM))) << c.name;
        }
    }
}

TEST(PixelQuality, FewPulsesAreThoseBelowHalfTheMedian) {
    PulseCountMedian median;
    EXPECT_EQ(median.Median(), 0.0);
    // The four counts left sort to 10, 20, 30, 40, and an even number of them gives the mean of
    // the middle two, 25.
    for (const double pulses : {40.0, 10.0, double{NAN}, 30.0, 20.0}) median.Add(pulses);  // NaN: no count
    EXPECT_EQ(median.Median(), 25.0);
    PulseCountMedian more;
    more.Add(50.0);
    // Merging takes over the other's counts and not its median: 10, 20, 30, 40, 50 have 30 in the
    // middle.
    median.Add(more);
    EXPECT_EQ(median.Median(), 30.0);

    // Half of 30 is 15, and the comparison is strict: 14.9 is flagged, 15.0 is not. A NaN count
    // gets no flag, and the other flags of the pixel are kept.
    EXPECT_EQ(WithFewPulsesFlag(0, 14.9F, 30.0), kFewPulsesFlag);
    EXPECT_EQ(WithFewPulsesFlag(kEdgeFlag, 14.9F, 30.0), kEdgeFlag | kFewPulsesFlag);
    EXPECT_EQ(WithFewPulsesFlag(0, 15.0F, 30.0), 0);
    EXPECT_EQ(WithFewPulsesFlag(0, NAN, 30.0), 0);
    EXPECT_EQ(WithFewPulsesFlag(kFewPulsesFlag | kOpenLandFlag, 20.0F, 30.0), kOpenLandFlag);  // judged afresh

    QualityCounts counts;
    for (const int flags : {0, 1, 5, 12, 15}) counts.Add(static_cast<std::uint8_t>(flags));
    // One counter for each flag bit, lowest first, so a pixel with several flags counts in several
    // places. Bit 0 is set in 1, 5 and 15, bit 1 in 15 alone, bit 2 in 5, 12 and 15, bit 3 in 12
    // and 15; a pixel of 0 adds nothing.
    EXPECT_EQ(counts.pixels, (std::array<std::int64_t, 4>{3, 1, 3, 2}));
}

}  // namespace
}  // namespace kuvo3
