/*
 * Checks the five stand estimates Vol, G, N, HGM and DGM that EstimateStandAttributes computes
 * from a plot's laser features. Most tests start from the features of the worked example, change
 * one or more of them and look at which estimates turn into NaN, the sign of an empty estimate.
 * ExpectEmpty does that comparison against a Mask with one flag per estimate. One test goes the
 * whole way from plot records through height statistics and percentiles to the estimates, and the
 * last checks the message that names the empty ones.
 */
#include "estimation/stand_attributes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/number_format.h"
#include "estimation/fixtures.h"
#include "support/recording_ui.h"

namespace kuvo3 {
namespace {

using testing::MakeBothSamplesRecord;
using testing::MakePlotRecord;
using testing::RecordingUi;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing::WorkedExampleFeatures;

// `actual` agrees with `expected` to `digits` significant digits.
::testing::AssertionResult Significant(double actual, double expected, int digits) {
    // The unit is the place value of the last digit asked for: for 180.9986 and 7 digits it is
    // 10^(2 - 6) = 0.0001, which allows a difference of 0.00005. An expected value of 0 has no
    // logarithm and cannot be used here.
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - (digits - 1));
    if (std::fabs(actual - expected) <= 0.5 * unit) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected << " to " << digits << " digits";
}

// True marks an estimate that must be NaN. The case tables fill the flags by position, so their
// order matters.
struct Mask {
    bool Vol, G, N, HGM, DGM;
};

// Which estimates are NaN; the others must be finite and, when `reference` is given, equal to it.
void ExpectEmpty(const StandAttributes& a, const Mask& empty, const StandAttributes* reference, const std::string& why) {
    // The values, flags, names and reference values share one order, since a single index k reads
    // them together.
    const double got[] = {a.Vol, a.G, a.N, a.HGM, a.DGM};
    const bool nan[] = {empty.Vol, empty.G, empty.N, empty.HGM, empty.DGM};
    const char* names[] = {"Vol", "G", "N", "HGM", "DGM"};
    for (int k = 0; k < 5; ++k) {
        // EXPECT lets the loop go on, so one run reports each wrong estimate of a case.
        if (nan[k]) {
            EXPECT_TRUE(std::isnan(got[k])) << names[k] << " should be empty: " << why << " (got " << got[k] << ")";
        } else if (reference != nullptr) {
            // Exact equality is right here: an estimate that does not read the changed feature
            // runs through the same arithmetic as the reference.
            const double ref[] = {reference->Vol, reference->G, reference->N, reference->HGM, reference->DGM};
            EXPECT_EQ(got[k], ref[k]) << names[k] << " should be computed: " << why;
        } else {
            EXPECT_TRUE(std::isfinite(got[k])) << names[k] << " should be computed: " << why;
        }
    }
}

TEST(EstimateStandAttributes, ReproducesTheWorkedExample) {
    const auto a = EstimateStandAttributes(WorkedExampleFeatures());
    EXPECT_TRUE(Significant(a.Vol, 180.9986, 7));
    EXPECT_TRUE(Significant(a.G, 22.54029, 7));
    EXPECT_TRUE(Significant(a.N, 1753.649, 7));
    EXPECT_TRUE(Significant(a.HGM, 19.04031, 7));
    EXPECT_TRUE(Significant(a.DGM, 22.40099, 7));
    // The predictors behind the back-transforms.
    EXPECT_TRUE(Significant(std::log(a.Vol), 5.198489, 7));
    // G is the squared predictor plus 0.16186, so the constant comes off before the root; HGM
    // works alike. The root returns the predictor itself because it is positive in this example.
    EXPECT_TRUE(Significant(std::sqrt(a.G - 0.16186), 4.730585, 7));
    EXPECT_TRUE(Significant(std::sqrt(a.HGM - 0.03034), 4.360043, 7));
    EXPECT_TRUE(Significant(std::log(a.DGM), 3.109105, 7));
}

TEST(EstimateStandAttributes, PassesANegativeStemNumberOnUnchanged) {
    auto f = WorkedExampleFeatures();
    // The N model subtracts 5755.064 / pl70, which grows to about 16443 at 0.35 and pulls the
    // estimate below zero. N has no back-transform that would rule out a negative result.
    f.pl[7] = 0.35;
    const auto a = EstimateStandAttributes(f);
    EXPECT_LT(a.N, -7583.5);
    EXPECT_GT(a.N, -7584.5);
    // The two bounds above enclose the values that round to -7584.
    EXPECT_EQ(FormatNumber(a.N, "#"), "-7584");
}

TEST(EstimateStandAttributes, SquaresANegativeSquareRootPredictor) {
    // hf05 = 0.2 drives the basal area predictor negative; its square is what counts.
    auto f = WorkedExampleFeatures();
    f.hf[0] = 0.2;
    // 1 / 0.2 = 5, so the last term is -8.865 against about 5.30 from the others. The predictor is
    // about -3.56 and G about 12.85.
    const double predictor = 1.329 * std::log(12.6) - 0.795 + 1.342 * 0.78 + 2.27 * std::sqrt(0.55) - 1.773 * 5.0;
    ASSERT_LT(predictor, 0.0);
    const auto a = EstimateStandAttributes(f);
    // Twelve digits rather than equality, as the test's sum may round differently from the
    // model's.
    EXPECT_TRUE(Significant(a.G, predictor * predictor + 0.16186, 12));
    EXPECT_GT(a.G, 0.16186);
}

TEST(EstimateStandAttributes, LeavesAnEstimateEmptyWhenItReadsAnUndefinedFeature) {
    // The estimates before any change; those that do not read the changed feature must still equal
    // them.
    const StandAttributes reference = EstimateStandAttributes(WorkedExampleFeatures());
    struct Case {
        const char* feature;
        // Either this member pointer or the array one below is set, and the other is null; the
        // index counts for the array alone.
        double PlotFeatures::*scalar;
        std::array<double, 11> PlotFeatures::*array;
        std::size_t index;
        Mask empty;
    };
    // The index picks the percentile level: 0 is 05, 1 is 10, 2 is 20 and so on up to 10 for 95.
    // The flags follow from which models read the feature: hf50 is read by Vol and DGM, while the
    // covers are read by each model except HGM.
    const Case cases[] = {
        {"hf05", nullptr, &PlotFeatures::hf, 0, {false, true, false, false, false}},
        {"hf20", nullptr, &PlotFeatures::hf, 2, {false, false, false, false, true}},
        {"hf50", nullptr, &PlotFeatures::hf, 5, {true, false, false, false, true}},
        {"hf60", nullptr, &PlotFeatures::hf, 6, {false, false, false, true, false}},
        {"hf80", nullptr, &PlotFeatures::hf, 8, {false, false, false, true, false}},
        {"pf50", nullptr, &PlotFeatures::pf, 5, {false, false, true, false, false}},
        {"hl70", nullptr, &PlotFeatures::hl, 7, {false, false, false, false, true}},
        {"pl70", nullptr, &PlotFeatures::pl, 7, {false, false, true, false, true}},
        {"hf_mean", &PlotFeatures::hf_mean, nullptr, 0, {false, true, false, false, false}},
        {"hl_mean", &PlotFeatures::hl_mean, nullptr, 0, {true, false, true, false, false}},
        {"hl_cv", &PlotFeatures::hl_cv, nullptr, 0, {false, false, true, false, false}},
        {"f_cover", &PlotFeatures::f_cover, nullptr, 0, {true, true, true, false, true}},
        {"l_cover", &PlotFeatures::l_cover, nullptr, 0, {true, true, true, false, true}},
        // Features that no model reads change nothing.
        {"hf10", nullptr, &PlotFeatures::hf, 1, {false, false, false, false, false}},
        {"pl50", nullptr, &PlotFeatures::pl, 5, {false, false, false, false, false}},
        {"hl95", nullptr, &PlotFeatures::hl, 10, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        auto f = WorkedExampleFeatures();
        // A null scalar means the case names an array feature.
        if (c.scalar != nullptr) {
            f.*c.scalar = kNaN;
        } else {
            (f.*c.array)[c.index] = kNaN;
        }
        ExpectEmpty(EstimateStandAttributes(f), c.empty, &reference, std::string(c.feature) + " undefined");
    }
}

TEST(EstimateStandAttributes, LeavesAnEstimateEmptyOutsideItsModelsLimits) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(PlotFeatures&);
        Mask empty;
    };
    // A logarithm needs a value above 0, a root one of at least 0 and a divisor one other than 0,
    // so the same feature can spoil one model and suit another. Overflow examples: f_cover = 1e6
    // adds 1.09 * 1000 to the Vol predictor, past the limit of about 709.78, while DGM gets e to a
    // hugely negative power, which is 0 and still finite.
    const Case cases[] = {
        // Logarithms of values <= 0 (ln 0 would give e^-inf = 0, not an estimate).
        {"hf50 = 0: ln for Vol; its root for DGM is fine", [](PlotFeatures& f) { f.hf[5] = 0.0; },
         {true, false, false, false, false}},
        {"hf50 < 0: ln and root", [](PlotFeatures& f) { f.hf[5] = -1.0; }, {true, false, false, false, true}},
        {"hl_mean = 0: ln for Vol; its square for N is fine", [](PlotFeatures& f) { f.hl_mean = 0.0; },
         {true, false, false, false, false}},
        {"hf_mean = 0: ln for G", [](PlotFeatures& f) { f.hf_mean = 0.0; }, {false, true, false, false, false}},
        {"hf_mean < 0", [](PlotFeatures& f) { f.hf_mean = -3.0; }, {false, true, false, false, false}},
        {"l_cover = 0: ln for Vol, 1 / 0 for DGM; root for G and square for N are fine",
         [](PlotFeatures& f) { f.l_cover = 0.0; }, {true, false, false, false, true}},
        {"l_cover < 0: ln for Vol, root for G", [](PlotFeatures& f) { f.l_cover = -0.1; },
         {true, true, false, false, false}},
        // Divisions by zero.
        {"hf05 = 0: 1 / hf05 for G", [](PlotFeatures& f) { f.hf[0] = 0.0; }, {false, true, false, false, false}},
        {"pl70 = 0: 1 / pl70 for N; its root for DGM is fine", [](PlotFeatures& f) { f.pl[7] = 0.0; },
         {false, false, true, false, false}},
        {"pl70 = -0", [](PlotFeatures& f) { f.pl[7] = -0.0; }, {false, false, true, false, false}},
        // Square roots of values < 0.
        {"f_cover < 0: root for Vol", [](PlotFeatures& f) { f.f_cover = -0.01; }, {true, false, false, false, false}},
        {"hl_cv < 0: root for N", [](PlotFeatures& f) { f.hl_cv = -0.01; }, {false, false, true, false, false}},
        {"hf80 < 0: root for HGM", [](PlotFeatures& f) { f.hf[8] = -1.0; }, {false, false, false, true, false}},
        {"hl70 < 0: root for DGM", [](PlotFeatures& f) { f.hl[7] = -1.0; }, {false, false, false, false, true}},
        {"hf20 < 0: root for DGM", [](PlotFeatures& f) { f.hf[2] = -1.0; }, {false, false, false, false, true}},
        {"pl70 < 0: root for DGM", [](PlotFeatures& f) { f.pl[7] = -0.5; }, {false, false, false, false, true}},
        // Predictors whose exponential overflows, and results that are not finite.
        {"f_cover = 1e6: Vol predictor above ln(DBL_MAX); DGM's e^x underflows to 0, still a number",
         [](PlotFeatures& f) { f.f_cover = 1e6; }, {true, false, false, false, false}},
        {"hl70 = 1e7: DGM predictor above ln(DBL_MAX)", [](PlotFeatures& f) { f.hl[7] = 1e7; },
         {false, false, false, false, true}},
        {"hf60 = 1e300: HGM overflows", [](PlotFeatures& f) { f.hf[6] = 1e300; }, {false, false, false, true, false}},
        {"hf_mean infinite: G overflows", [](PlotFeatures& f) { f.hf_mean = std::numeric_limits<double>::infinity(); },
         {false, true, false, false, false}},
    };
    for (const auto& c : cases) {
        auto f = WorkedExampleFeatures();
        c.change(f);
        // No reference is passed, because the changed feature also moves the estimates that stay
        // defined; those need only be finite.
        ExpectEmpty(EstimateStandAttributes(f), c.empty, nullptr, c.what);
    }
}

TEST(EstimateStandAttributes, ComputesAtTheLimitsThemselves) {
    // Roots of 0 and a predictor just below ln(DBL_MAX) are still defined.
    auto f = WorkedExampleFeatures();
    // With hf80 at 0 the root term drops out of HGM, leaving 0.95 + 0.055 * 15.8 = 1.819 and an
    // estimate of about 3.339.
    f.hf[8] = 0.0;
    f.hf[2] = 0.0;
    f.hl_cv = 0.0;
    f.f_cover = 0.0;
    const auto a = EstimateStandAttributes(f);
    EXPECT_TRUE(std::isfinite(a.Vol));
    EXPECT_TRUE(std::isfinite(a.G));
    EXPECT_TRUE(std::isfinite(a.N));
    EXPECT_TRUE(Significant(a.HGM, (0.95 + 0.055 * 15.8) * (0.95 + 0.055 * 15.8) + 0.03034, 15));
    EXPECT_TRUE(std::isfinite(a.DGM));

    // A Vol predictor of about 709.7 (just below the overflow limit) gives a huge but finite volume.
    auto big = WorkedExampleFeatures();
    // This solves the Vol predictor for f_cover: the other terms, with the worked example's
    // features put in, come off 709.7, the rest is divided by the factor 1.09 and squared to undo
    // the root. The constant 0.01834 is half of 0.03668.
    big.f_cover = std::pow((709.7 - 0.788 - 0.01834 - 0.704 * std::log(14.2) - 0.735 * std::log(10.4) -
                            0.267 * std::log(0.55)) / 1.09, 2.0);
    const auto b = EstimateStandAttributes(big);
    EXPECT_TRUE(std::isfinite(b.Vol));
    // e^709.7 is about 1.65e308, close under the largest double.
    EXPECT_GT(b.Vol, 1e307);
}

TEST(EstimateStandAttributes, GivesTheEstimatesOfUndefinedPlotsFromRealRecords) {
    RecordingUi ui;
    const auto levels = FillPercentileLevels();
    // Takes a record along the whole path: statistics, cumulative percentiles for each sample, the
    // collected features, then the estimates.
    auto estimate = [&](const PlotRecord& record) {
        const auto stats = ComputeHeightStatistics(record, ui);
        return EstimateStandAttributes(CollectPlotFeatures(stats, ComputeCumulativePercentiles(stats.first, levels),
                                                           ComputeCumulativePercentiles(stats.last, levels)));
    };
    // Gives one flag per estimate, not a single answer for the five.
    auto all_nan = [](const StandAttributes& a) {
        return Mask{std::isnan(a.Vol), std::isnan(a.G), std::isnan(a.N), std::isnan(a.HGM), std::isnan(a.DGM)};
    };
    auto expect_mask = [&](const StandAttributes& a, const Mask& m, const char* why) {
        const Mask got = all_nan(a);
        EXPECT_EQ(got.Vol, m.Vol) << why;
        EXPECT_EQ(got.G, m.G) << why;
        EXPECT_EQ(got.N, m.N) << why;
        EXPECT_EQ(got.HGM, m.HGM) << why;
        EXPECT_EQ(got.DGM, m.DGM) << why;
    };

    std::vector<float> canopy;
    // Each fourth height is 0.3 and the others run from 4.5 to 23.5, so 30 of 40 lie above 2 m and
    // each feature the models read is defined.
    for (int k = 0; k < 40; ++k) canopy.push_back(k % 4 == 0 ? 0.3F : 4.0F + 0.5F * static_cast<float>(k));
    expect_mask(estimate(MakeBothSamplesRecord(canopy)), {false, false, false, false, false}, "a forest plot");

    // No first-echo height above 2 m: hf_mean undefined, every hf level 0 (ln 0 for Vol,
    // 1 / 0 for G); HGM, N and DGM still have their inputs.
    {
        std::vector<testing::Entry> entries;
        // The first heights are all 1.0 while the last heights run from 3 to 22, so the first-echo
        // features alone are affected.
        for (int k = 0; k < 20; ++k) entries.push_back({1.0F, 3.0F + static_cast<float>(k), true, true});
        expect_mask(estimate(MakePlotRecord(entries)), {true, true, false, false, false}, "no first height above 2 m");
    }
    // One last-echo height above 2 m: hl_cv undefined and pl70 0, so N is empty.
    {
        std::vector<testing::Entry> entries;
        // The single 9.0 leaves l_cover at 1 / 20, which is small but above 0, so the logarithm in
        // Vol and the division in DGM still work.
        for (int k = 0; k < 20; ++k) entries.push_back({3.0F + static_cast<float>(k), k == 5 ? 9.0F : 1.0F, true, true});
        expect_mask(estimate(MakePlotRecord(entries)), {false, false, true, false, false}, "one last height above 2 m");
    }
    // An empty last-echo sample: everything but HGM reads a last-echo feature.
    {
        std::vector<testing::Entry> entries;
        for (int k = 0; k < 20; ++k) entries.push_back({3.0F + static_cast<float>(k), 5.0F, true, false});
        // HGM survives because it reads hf80 and hf60 and nothing from the last-echo sample.
        expect_mask(estimate(MakePlotRecord(entries)), {true, true, true, false, true}, "empty last-echo sample");
    }
    // An empty first-echo sample: all five are empty.
    {
        std::vector<testing::Entry> entries;
        // Unlike a sample with no height above 2 m, whose levels are 0, an empty one leaves its
        // percentiles undefined. HGM therefore goes empty too.
        for (int k = 0; k < 20; ++k) entries.push_back({5.0F, 3.0F + static_cast<float>(k), false, true});
        expect_mask(estimate(MakePlotRecord(entries)), {true, true, true, true, true}, "empty first-echo sample");
    }
}

TEST(EmptyEstimatesMessage, NamesThePlotAndOnlyTheEmptyEstimates) {
    StandAttributes a{180.9986, 22.54029, 1753.649, 19.04031, 22.40099};
    // With nothing empty the message is an empty string, which lets a caller tell that there is
    // nothing to show.
    EXPECT_EQ(EmptyEstimatesMessage("7", a), "");

    a.N = kNaN;
    a.DGM = kNaN;
    EXPECT_EQ(EmptyEstimatesMessage("7", a),
              "Plot 7: N, DGM left empty; the plot's laser features do not allow these estimates.");

    // A single empty estimate takes "this estimate"; two or more take "these estimates", and the
    // names keep the order Vol, G, N, HGM, DGM.
    StandAttributes one{kNaN, 1, 2, 3, 4};
    EXPECT_EQ(EmptyEstimatesMessage("124", one),
              "Plot 124: Vol left empty; the plot's laser features do not allow this estimate.");

    StandAttributes none{kNaN, kNaN, kNaN, kNaN, kNaN};
    EXPECT_EQ(EmptyEstimatesMessage("3", none),
              "Plot 3: Vol, G, N, HGM, DGM left empty; the plot's laser features do not allow these estimates.");
}

}  // namespace
}  // namespace kuvo3
