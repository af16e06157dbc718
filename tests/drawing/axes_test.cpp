/*
 * Checks the numeric side of drawing a plot: choosing tick steps and labels, padding ranges,
 * mapping data to canvas points, and picking colours and scale bar lengths. The calculations are
 * compared with values worked out by hand, and one test draws real axes and samples pixels. Much
 * of it concerns input a plot can meet in practice, such as NAN, infinity, a single value or a
 * range of no width.
 */
#include "drawing/axes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drawing/colour_ramp.h"
#include "drawing/legend.h"

namespace kuvo3::drawing {
namespace {

TEST(NiceTicks, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        AxisRange range;
        int target;
        double step;
        std::vector<double> ticks;
    };
    // The raw step is the range divided by the target, taken up to the next nice step. For -3 to
    // 7.5 and target 5 it is 10.5 / 5 = 2.1, just over 2, so the step is 5 and only 0 and 5 lie
    // inside. For 0.13 to 0.52 and target 4 it is 0.0975, which gives 0.1.
    const Case cases[] = {
        {{0.0, 10.0}, 5, 2.0, {0, 2, 4, 6, 8, 10}},
        {{-3.0, 7.5}, 5, 5.0, {0, 5}},
        {{0.13, 0.52}, 4, 0.1, {0.2, 0.3, 0.4, 0.5}},
        {{-2500.0, 1200.0}, 4, 1000.0, {-2000, -1000, 0, 1000}},
        {{17.0, 18.0}, 2, 0.5, {17.0, 17.5, 18.0}},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NiceStep(c.range, c.target), c.step) << c.range.min << ".." << c.range.max;
        const std::vector<double> ticks = NiceTicks(c.range, c.target);
        // The sizes must agree before the loop below indexes both lists.
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.range.min << ".." << c.range.max;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], 1e-12);
    }
}

TEST(NiceTicks, EmptyOrBrokenRangesGiveNoTicks) {
    EXPECT_TRUE(NiceTicks({1.0, 1.0}).empty());
    EXPECT_TRUE(NiceTicks({2.0, 1.0}).empty());
    EXPECT_TRUE(NiceTicks({0.0, INFINITY}).empty());
    EXPECT_TRUE(NiceTicks({NAN, 1.0}).empty());
}

TEST(TickLabel, WritesAsManyDecimalsAsTheStepNeeds) {
    EXPECT_EQ(TickLabel(1000.0, 500.0), "1000");
    EXPECT_EQ(TickLabel(2.5, 0.5), "2.5");
    EXPECT_EQ(TickLabel(-0.02, 0.01), "-0.02");
    EXPECT_EQ(TickLabel(0.30000000000000004, 0.1), "0.3");
    // A tick that should be zero can come out as a tiny negative number; its label must not turn
    // into "-0.0".
    EXPECT_EQ(TickLabel(-1e-17, 0.1), "0.0");
}

TEST(PaddedRange, WidensTheFiniteValuesRange) {
    // NAN and infinity are left out, so the range is 2 to 12 and a tenth of its width, 1, is added
    // at both ends.
    const AxisRange r = PaddedRange({2.0, NAN, 12.0, INFINITY}, 0.1);
    EXPECT_DOUBLE_EQ(r.min, 1.0);
    EXPECT_DOUBLE_EQ(r.max, 13.0);
    // A single value has no width to take a share of. The expected margin of 2.5 is half of the
    // value 5 itself, which keeps the range from being empty.
    const AxisRange single = PaddedRange({5.0}, 0.5);
    EXPECT_DOUBLE_EQ(single.min, 2.5);
    EXPECT_DOUBLE_EQ(single.max, 7.5);
    const AxisRange none = PaddedRange({NAN});
    EXPECT_DOUBLE_EQ(none.min, 0.0);
    EXPECT_DOUBLE_EQ(none.max, 1.0);
    const AxisRange both = Union({0, 3}, {-1, 2});
    EXPECT_DOUBLE_EQ(both.min, -1.0);
    EXPECT_DOUBLE_EQ(both.max, 3.0);
}

TEST(PlotFrame, MapsDataCornersOntoTheAreaWithYUp) {
    // Canvas y grows downwards, so the lowest data value lands on the area's bottom edge, 20 + 50
    // = 70, and the highest on its top edge, 20.
    const PlotFrame frame{Rect{10, 20, 100, 50}, AxisRange{0, 10}, AxisRange{-5, 5}};
    const Point low = frame.ToCanvas(0, -5);
    EXPECT_DOUBLE_EQ(low.x, 10.0);
    EXPECT_DOUBLE_EQ(low.y, 70.0);
    const Point high = frame.ToCanvas(10, 5);
    EXPECT_DOUBLE_EQ(high.x, 110.0);
    EXPECT_DOUBLE_EQ(high.y, 20.0);
    const Point mid = frame.ToCanvas(5, 0);
    EXPECT_DOUBLE_EQ(mid.x, 60.0);
    EXPECT_DOUBLE_EQ(mid.y, 45.0);
}

TEST(DrawAxes, DrawsTheFrameInsideTheMargins) {
    Result<Canvas> canvas = Canvas::Create(300, 200);
    ASSERT_TRUE(canvas.ok());
    const Rect area = PlotArea(*canvas);
    EXPECT_DOUBLE_EQ(area.x, Margins{}.left);
    EXPECT_DOUBLE_EQ(area.width, 300 - Margins{}.left - Margins{}.right);
    DrawAxes(*canvas, PlotFrame{area, {0, 10}, {0, 10}}, AxesStyle{"Title", "x (m)", "y (m)", 12.0, false, 5});
    // The frame's left edge and bottom edge are black; the inside stays white.
    const int left = static_cast<int>(area.x);
    const int bottom = static_cast<int>(area.y + area.height);
    EXPECT_LT(canvas->PixelAt(left, static_cast<int>(area.y + 10)).red, 0.5);
    EXPECT_LT(canvas->PixelAt(left + 10, bottom).red, 0.5);
    // This point is 20 pixels in from both edges, clear of the frame lines and, as grid lines are
    // not expected here, white.
    EXPECT_GT(canvas->PixelAt(left + 20, bottom - 20).red, 0.9);
}

TEST(ColourRamp, InterpolatesBetweenStopsAndClamps) {
    const ColourRamp ramp({{0.0, kBlack}, {0.5, Colour{1, 0, 0}}, {1.0, kWhite}});
    // 0.25 is halfway between the black stop at 0 and the red one at 0.5, so red is 0.5. Likewise
    // 0.75 is halfway from red to white, where green has reached 0.5.
    const Colour quarter = ramp.At(0.25);
    EXPECT_DOUBLE_EQ(quarter.red, 0.5);
    EXPECT_DOUBLE_EQ(quarter.green, 0.0);
    const Colour three_quarters = ramp.At(0.75);
    EXPECT_DOUBLE_EQ(three_quarters.red, 1.0);
    EXPECT_DOUBLE_EQ(three_quarters.green, 0.5);
    EXPECT_DOUBLE_EQ(ramp.At(-3.0).red, 0.0);
    EXPECT_DOUBLE_EQ(ramp.At(7.0).blue, 1.0);
    // A missing value gets a fully transparent colour instead of being clamped to an end of the
    // ramp.
    EXPECT_DOUBLE_EQ(ramp.At(NAN).alpha, 0.0);
    EXPECT_DOUBLE_EQ(ramp.AtValue(15.0, 10.0, 20.0).red, 1.0);
    EXPECT_DOUBLE_EQ(ramp.AtValue(3.0, 3.0, 3.0).red, 1.0);  // an empty scale takes the middle
}

TEST(ColourRamp, DivergingIsWhiteInTheMiddle) {
    const Colour middle = ColourRamp::Diverging().At(0.5);
    EXPECT_GT(middle.red, 0.9);
    EXPECT_GT(middle.green, 0.9);
    EXPECT_GT(middle.blue, 0.9);
    EXPECT_GT(ColourRamp::Diverging().At(0.0).blue, ColourRamp::Diverging().At(0.0).red);
    EXPECT_GT(ColourRamp::Diverging().At(1.0).red, ColourRamp::Diverging().At(1.0).blue);
}

TEST(Colour, PremultipliedPixelsRoundTrip) {
    EXPECT_EQ(ToPremultipliedArgb(kWhite), 0xFFFFFFFFu);
    // Half alpha is 127.5 of 255, rounded to 0x80, and red is multiplied by it, giving 0x80 again.
    // Going back divides by alpha; eight bits store 0.5 as 128 / 255 = 0.502, hence the loose
    // tolerance.
    EXPECT_EQ(ToPremultipliedArgb(Colour{1, 0, 0, 0.5}), 0x80800000u);
    const Colour back = FromPremultipliedArgb(0x80800000u);
    EXPECT_NEAR(back.red, 1.0, 1e-2);
    EXPECT_NEAR(back.alpha, 0.5, 1e-2);
}

TEST(ScaleBar, PicksTheLongestNiceLengthThatFits) {
    // The available width divided by the scale gives the longest length that fits: 120 / 0.5 =
    // 240, taken down to 200, and 120 / 2 = 60, taken down to 50. A scale of zero gives length 0
    // rather than a division by zero.
    EXPECT_DOUBLE_EQ(ScaleBarLength(1.0, 120.0), 100.0);
    EXPECT_DOUBLE_EQ(ScaleBarLength(0.5, 120.0), 200.0);
    EXPECT_DOUBLE_EQ(ScaleBarLength(0.1, 120.0), 1000.0);
    EXPECT_DOUBLE_EQ(ScaleBarLength(2.0, 120.0), 50.0);
    EXPECT_DOUBLE_EQ(ScaleBarLength(0.0, 120.0), 0.0);
    EXPECT_EQ(ScaleBarLabel(50.0), "50 m");
    EXPECT_EQ(ScaleBarLabel(2000.0), "2 km");
    EXPECT_EQ(ScaleBarLabel(0.5), "0.5 m");
}

}  // namespace
}  // namespace kuvo3::drawing
