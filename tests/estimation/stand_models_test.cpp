/*
 * Compares the stand models evaluated from stored forms and coefficients with the same formulas
 * written out by hand, and checks the text format that carries the models to a file and back.
 * Random features, with zeros, negatives, NaN and huge values among them, are fed to both sides,
 * and results must agree bit for bit. The models file tests cover an exact round trip, the
 * fallback to a fixed model, the messages for bad input and the check of features against the
 * ranges of a fit.
 */
#include "estimation/stand_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "estimation/fixtures.h"
#include "estimation/models_file.h"

namespace kuvo3 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fixed models as their formulas read, term by term from left to right: the oracle
// for the models evaluated from their forms and coefficients.
struct FormulaModels {
    // The comparison is false for a NaN as well, so an undefined predictor and one whose
    // exponential would overflow both give NaN.
    static double Log(double p) { return p <= std::log(std::numeric_limits<double>::max()) ? std::exp(p) : kNaN; }
    static double Finite(double v) { return std::isfinite(v) ? v : kNaN; }

    static StandAttributes Of(const PlotFeatures& f) {
        // Estimates start undefined, and a block below fills its own only when the features it
        // reads lie in its model's domain.
        StandAttributes a{kNaN, kNaN, kNaN, kNaN, kNaN};
        const double hf05 = f.hf[0], hf20 = f.hf[2], hf50 = f.hf[5], hf60 = f.hf[6], hf80 = f.hf[8];
        const double pf50 = f.pf[5], hl70 = f.hl[7], pl70 = f.pl[7];
        // A comparison with NaN is false, so these bounds also turn undefined features away. Where
        // a model sets no bound on a feature, as for f_cover in G, an explicit isnan test is
        // needed.
        if (hf50 > 0 && f.f_cover >= 0 && f.hl_mean > 0 && f.l_cover > 0) {
            // One term is added per statement, because floating-point sums depend on their order
            // and another grouping could change the last bit.
            double p = 0.704 * std::log(hf50);
            p = p + 0.788;
            p = p + 1.09 * std::sqrt(f.f_cover);
            p = p + 0.735 * std::log(f.hl_mean);
            p = p + 0.267 * std::log(f.l_cover);
            // Half the residual variance goes in before the exponential, the usual correction for
            // the bias of a model fitted to logarithms. The square-root models G and HGM add the
            // whole variance after squaring.
            p = p + 0.03668 / 2.0;
            a.Vol = Finite(Log(p));
        }
        // hf05 may be negative here: it is a divisor, so just 0 and NaN are ruled out.
        if (f.hf_mean > 0 && !std::isnan(f.f_cover) && f.l_cover >= 0 && !std::isnan(hf05) && hf05 != 0) {
            double p = 1.329 * std::log(f.hf_mean);
            p = p - 0.795;
            p = p + 1.342 * f.f_cover;
            p = p + 2.27 * std::sqrt(f.l_cover);
            p = p - 1.773 * (1.0 / hf05);
            a.G = Finite(p * p + 0.16186);
        }
        if (!std::isnan(f.l_cover) && !std::isnan(f.f_cover) && !std::isnan(f.hl_mean) && !std::isnan(pf50) &&
            !std::isnan(pl70) && pl70 != 0 && f.hl_cv >= 0) {
            double n = 11376.75;
            // Squares are written as products, so the oracle does not depend on how pow rounds.
            n = n + 1556.143 * (f.l_cover * f.l_cover);
            n = n + 1036.063 * (f.f_cover * f.f_cover);
            n = n - 4.214 * (f.hl_mean * f.hl_mean);
            n = n - 5777.637 * (pf50 * pf50);
            n = n - 5755.064 * (1.0 / pl70);
            n = n - 1471.856 * std::sqrt(f.hl_cv);
            // N is modelled directly, so there is no back-transform and a negative value passes
            // through.
            a.N = Finite(n);
        }
        if (hf80 >= 0 && !std::isnan(hf60)) {
            double p = 0.594 * std::sqrt(hf80);
            p = p + 0.95;
            p = p + 0.055 * hf60;
            a.HGM = Finite(p * p + 0.03034);
        }
        if (hl70 >= 0 && hf20 >= 0 && !std::isnan(f.f_cover) && hf50 >= 0 && pl70 >= 0 && !std::isnan(f.l_cover) &&
            f.l_cover != 0) {
            double p = 0.44 * std::sqrt(hl70);
            p = p + 2.97;
            p = p - 0.383 * std::sqrt(hf20);
            p = p - 0.337 * (f.f_cover * f.f_cover);
            p = p + 0.409 * std::sqrt(hf50);
            p = p - 1.9 * std::sqrt(pl70);
            p = p - 0.052 * (1.0 / f.l_cover);
            p = p + 0.01777 / 2.0;
            a.DGM = Finite(Log(p));
        }
        return a;
    }
};

bool SameBits(double a, double b) {
    // Two NaNs count as the same whatever their bits; otherwise memcmp decides, which tells -0
    // from 0 where == would not.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Features drawn over and past the models' domains: ordinary values, zeros, negatives,
// undefined ones and extremes.
PlotFeatures RandomFeatures(std::mt19937_64& random) {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto draw = [&](double scale) {
        // One draw picks the kind of value: 3 % zeros, 2 % negatives, 2 % NaN, 1 % the huge 1e300,
        // and the rest ordinary values from 0 up to the scale.
        const double u = uniform(random);
        if (u < 0.03) return 0.0;
        if (u < 0.05) return -scale * uniform(random);
        if (u < 0.07) return kNaN;
        if (u < 0.08) return 1e300;
        return scale * uniform(random);
    };
    // The calls share one generator, so changing their order changes the features that a seed
    // gives.
    PlotFeatures f;
    f.hf_mean = draw(30);
    f.hl_mean = draw(30);
    f.hl_cv = draw(1);
    f.f_cover = draw(1);
    f.l_cover = draw(1);
    for (std::size_t k = 0; k < 11; ++k) {
        f.hf[k] = draw(30);
        f.pf[k] = draw(1);
        f.hl[k] = draw(30);
        f.pl[k] = draw(1);
    }
    return f;
}

TEST(StandModels, FixedModelsFromTheirCoefficientsGiveTheFormulasBitForBit) {
    // A fixed seed makes a failure repeatable, and the draw number in the message finds it again.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 20000; ++i) {
        // Draw 0 is the worked example, so plain values are checked before the random ones.
        const PlotFeatures f = i == 0 ? testing::WorkedExampleFeatures() : RandomFeatures(random);
        const StandAttributes expected = FormulaModels::Of(f);
        const StandAttributes got = EstimateStandAttributes(f);
        for (ModelAttribute attribute : kModelAttributes) {
            ASSERT_TRUE(SameBits(AttributeValue(got, attribute), AttributeValue(expected, attribute)))
                << ModelAttributeName(attribute) << " of draw " << i << ": " << AttributeValue(got, attribute)
                << " against " << AttributeValue(expected, attribute);
        }
    }
}

TEST(ModelsFile, ModelsWrittenAndReadBackEstimateExactlyAsBefore) {
    // The fixed coefficients, and awkward ones whose shortest texts are long.
    StandModels fixed = FixedStandModels();
    StandModels awkward = FixedStandModels();
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal(0.0, 3.0);
    for (std::size_t a = 0; a < kModelAttributeCount; ++a) {
        fixed.calibrated[a] = awkward.calibrated[a] = true;
        // Dividing by 3 gives values with long decimal forms, which a text of too few digits could
        // not bring back.
        for (double& b : awkward.models[a].coefficients) b = normal(random) / 3.0;
        awkward.models[a].residual_variance = std::abs(normal(random)) / 97.0;
        // 0.1 + 0.2 is not the double 0.3, so a rounded text would show. The NaN stands for an
        // undefined figure of the fit.
        awkward.models[a].fit = ModelFit{150, 0.1 + 0.2, 1.0 / 3.0, kNaN, 12.5, {{FormOf(kModelAttributes[a]).terms[0].feature, 0.1, 7.0 / 3.0}}};
    }
    for (const StandModels* models : {&fixed, &awkward}) {
        // The note contains a line break, and its second line must not be taken for a key or a
        // section when the text is read.
        const auto read = ParseModelsText(FormatModelsText(*models, "a test\nof two lines"), "models.txt");
        ASSERT_TRUE(read.ok()) << read.error();
        for (std::size_t a = 0; a < kModelAttributeCount; ++a) {
            EXPECT_TRUE(read->calibrated[a]);
            // Compared with == and no tolerance: the written text has to identify each double
            // exactly.
            ASSERT_EQ(read->models[a].coefficients, models->models[a].coefficients);
            EXPECT_TRUE(SameBits(read->models[a].residual_variance, models->models[a].residual_variance));
            EXPECT_EQ(read->models[a].fit.has_value(), models->models[a].fit.has_value());
        }
        for (int i = 0; i < 2000; ++i) {
            const PlotFeatures f = RandomFeatures(random);
            const StandAttributes a = EstimateStandAttributes(f, *models);
            const StandAttributes b = EstimateStandAttributes(f, *read);
            for (ModelAttribute attribute : kModelAttributes) {
                ASSERT_TRUE(SameBits(AttributeValue(a, attribute), AttributeValue(b, attribute)));
            }
        }
    }
    // The figures of a fit come back too, an undefined one as NaN.
    const auto read = ParseModelsText(FormatModelsText(awkward, ""), "m");
    ASSERT_TRUE(read.ok());
    const ModelFit& fit = *read->models[0].fit;
    EXPECT_EQ(fit.n, 150u);
    EXPECT_EQ(fit.r2, 0.1 + 0.2);
    EXPECT_TRUE(std::isnan(fit.loo_rmse));
    ASSERT_EQ(fit.ranges.size(), 1u);
    EXPECT_EQ(fit.ranges[0].max, 7.0 / 3.0);
}

TEST(ModelsFile, AnAttributeWithoutASectionKeepsItsFixedModel) {
    // The text ends its lines with CR LF and starts with a comment and a blank line, none of which
    // may disturb the parser.
    const std::string text =
        "# only height\r\n\r\n[HGM]\r\nform = sqrt(HGM) = b0 + b1 sqrt(hf80) + b2 hf60\r\nb0 = 1\r\nb1 = 0.5\r\n"
        "b2 = 0.01\r\nvariance = 0.02\r\n";
    const auto read = ParseModelsText(text, "m");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(CalibratedNames(*read), "HGM");
    EXPECT_EQ(read->models[0].coefficients, FixedStandModels().models[0].coefficients);
    // 1 + 0.5 * 4 + 0.15 = 3.15, so HGM is 9.9225 + 0.02 = 9.9425.
    const double p = 1 + 0.5 * std::sqrt(16.0) + 0.01 * 15.0;
    PlotFeatures f = testing::WorkedExampleFeatures();
    f.hf[8] = 16.0;
    f.hf[6] = 15.0;
    EXPECT_DOUBLE_EQ(EstimateStandAttributes(f, *read).HGM, p * p + 0.02);
    // Vol has no section in the text, so it must equal the estimate made with the fixed models.
    EXPECT_EQ(EstimateStandAttributes(f, *read).Vol, EstimateStandAttributes(f).Vol);
}

TEST(ModelsFile, RefusesWhatDoesNotBelongNamingTheLine) {
    const std::string hgm = "[HGM]\nform = sqrt(HGM) = b0 + b1 sqrt(hf80) + b2 hf60\n";
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"b0 = 1\n", "m, line 1: a value stands before the first section"},
        {"[Height]\n", "m, line 1: unknown section \"Height\""},
        {hgm + "b0 = 1\nb1 = 1\nb2 = 1\nvariance = 0\n[HGM]\n", "m, line 7: the section [HGM] stands twice"},
        {"[HGM]\nform = sqrt(HGM) = b0 + b1 hf80\n", "m, line 2: the HGM model's form is not the one"},
        {hgm + "b3 = 1\n", "m, line 3: the HGM model has the coefficients b0 to b2, not \"b3\""},
        {hgm + "b1 = inf\n", "m, line 3: b1 must be a finite number"},
        {hgm + "b1 = 1.5x\n", "m, line 3: b1 must be a finite number"},
        {hgm + "b1 = 1\nb1 = 2\n", "m, line 4: b1 stands twice"},
        {hgm + "variance = -0.1\n", "m, line 3: the variance must be a finite number of at least 0"},
        {hgm + "range.hf50 = 1 2\n", "m, line 3: the HGM model reads no feature \"hf50\""},
        {hgm + "range.hf80 = 3 2\n", "m, line 3: a range must read MIN MAX"},
        {hgm + "colour = blue\n", "m, line 3: unknown key \"colour\""},
        {hgm + "n = 1.5\n", "m, line 3: n must be a whole number"},
        {hgm + "b0 = 1\nb2 = 1\nvariance = 0\n", "m, section [HGM] (line 1): the coefficient b1 is missing."},
        {hgm + "b0 = 1\nb1 = 1\nb2 = 1\n", "m, section [HGM] (line 1): the variance is missing."},
        {"[HGM]\nb0 = 1\n", "m, section [HGM] (line 1): the form line is missing."},
    };
    for (const auto& c : cases) {
        const auto read = ParseModelsText(c.text, "m");
        ASSERT_FALSE(read.ok()) << c.text;
        // rfind from position 0 finds the text at the very start or not at all, so the message may
        // go on after the expected words.
        EXPECT_EQ(read.error().rfind(c.expected, 0), 0u) << read.error();
    }
}

TEST(ModelsFile, WithinFitRangesChecksEveryFeatureOfTheFit) {
    // Index 3 is the HGM model, which reads hf80 and hf60.
    StandModel model = FixedStandModels().models[3];
    PlotFeatures f = testing::WorkedExampleFeatures();  // hf80 18.3, hf60 15.8
    EXPECT_TRUE(WithinFitRanges(model, f));             // no fit: nothing to leave
    model.fit = ModelFit{};
    // Both features sit exactly on a limit, hf80 on its upper and hf60 on its lower one, so the
    // limits belong to the range.
    model.fit->ranges = {{ModelFeature::hf80, 10, 18.3}, {ModelFeature::hf60, 15.8, 20}};
    EXPECT_TRUE(WithinFitRanges(model, f));
    // Just 0.01 below the lower limit; hf80 is still inside, so one feature outside is enough to
    // fail.
    f.hf[6] = 15.79;
    EXPECT_FALSE(WithinFitRanges(model, f));
}

}  // namespace
}  // namespace kuvo3
