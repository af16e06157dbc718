/*
 * Checks regression fits on plots against answers obtained by another route than the fit itself.
 * Seeded generators draw the plots' features, a model form's terms turn them into predictors, and
 * responses are built from those or from a simple formula. One test plants exact coefficients, one
 * refits without each plot in turn, and the others cover refusals, plots left out and the
 * condition number. Observed values are made with the inverse of the form's response transform,
 * because the fit applies the transform itself.
 */
#include "calibration/calibrate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "calibration/least_squares.h"

namespace kuvo3::calibration {
namespace {

// Features that every model can read, drawn at random over a forest's ranges.
PlotFeatures DrawFeatures(std::mt19937_64& random) {
    // A call takes 49 draws in a fixed order, 5 for the single fields and 44 for the arrays, so
    // adding or moving a line changes the features drawn after it. The lower bounds lie above
    // zero, which keeps logarithms and roots defined.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    PlotFeatures f;
    f.hf_mean = 3 + 20 * u(random);
    f.hl_mean = 3 + 18 * u(random);
    f.hl_cv = 0.1 + 0.5 * u(random);
    f.f_cover = 0.1 + 0.8 * u(random);
    f.l_cover = 0.05 + 0.45 * u(random);
    for (std::size_t k = 0; k < 11; ++k) {
        f.hf[k] = 2.5 + 25 * u(random);
        f.pf[k] = 0.1 + 0.8 * u(random);
        f.hl[k] = 2.5 + 25 * u(random);
        f.pl[k] = 0.1 + 0.8 * u(random);
    }
    return f;
}

// The model's predictors of a plot: 1 for the intercept, then each term.
std::vector<double> Predictors(const ModelForm& form, const PlotFeatures& f) {
    // The order is that of the coefficients: b[0] goes with the 1, and b[k] with terms[k - 1].
    std::vector<double> x = {1.0};
    for (const ModelTerm& term : form.terms) x.push_back(ApplyTransform(term.transform, FeatureValue(f, term.feature)));
    return x;
}

struct ExactCase {
    ModelAttribute attribute;
    std::vector<double> b;  // chosen so that the prediction stays positive for the sqrt models
};

// With responses X b + e where e is orthogonal to every column of X, least squares gives b
// exactly and the residual variance |e|^2 / (n - p): the coefficients and the back-transform
// constants are known in advance.
TEST(CalibrateAttribute, RecoversKnownCoefficientsAndBackTransformConstants) {
    const ExactCase cases[] = {
        {ModelAttribute::Vol, {1.2, 0.8, 0.9, 0.6, 0.3}},
        {ModelAttribute::G, {2.0, 0.5, 1.0, 1.5, -0.5}},
        {ModelAttribute::N, {900, 800, 700, -2.0, -600, -90, -300}},
        {ModelAttribute::HGM, {1.5, 0.6, 0.05}},
    };
    for (const ExactCase& c : cases) {
        const ModelForm& form = FormOf(c.attribute);
        const std::size_t n = 40;
        const std::size_t p = c.b.size();
        std::mt19937_64 random(static_cast<std::uint64_t>(c.attribute) + 5);
        std::vector<PlotFeatures> features;
        std::vector<std::vector<double>> x;
        for (std::size_t i = 0; i < n; ++i) {
            features.push_back(DrawFeatures(random));
            x.push_back(Predictors(form, features.back()));
        }
        // e: a random vector with its projection on the columns of X removed, by
        // Gram-Schmidt on the columns, then checked orthogonal here.
        std::normal_distribution<double> normal(0.0, c.attribute == ModelAttribute::N ? 50.0 : 0.05);
        std::vector<double> e(n);
        for (double& v : e) v = normal(random);
        std::vector<std::vector<double>> basis;
        // Each pass turns one column into a unit vector at right angles to the earlier ones and
        // takes its share out of e at once. The first column is all ones, so q becomes 1 /
        // sqrt(40) throughout, and removing it leaves e with mean zero. The columns must be
        // independent: one that depended on the earlier ones would leave a norm of about 0 to
        // divide by.
        for (std::size_t k = 0; k < p; ++k) {
            std::vector<double> q(n);
            for (std::size_t i = 0; i < n; ++i) q[i] = x[i][k];
            for (const auto& b : basis) {
                // The dot product uses q as already reduced by the earlier vectors, which loses
                // less to rounding than projecting the original column.
                double dot = 0;
                for (std::size_t i = 0; i < n; ++i) dot += q[i] * b[i];
                for (std::size_t i = 0; i < n; ++i) q[i] -= dot * b[i];
            }
            double norm = 0;
            for (double v : q) norm += v * v;
            for (double& v : q) v /= std::sqrt(norm);
            double dot = 0;
            for (std::size_t i = 0; i < n; ++i) dot += e[i] * q[i];
            for (std::size_t i = 0; i < n; ++i) e[i] -= dot * q[i];
            basis.push_back(q);
        }
        // The projections have changed e, so its sum of squares is taken only now; it is the
        // residual sum of squares that the fit must find.
        double sse = 0;
        for (double v : e) sse += v * v;
        for (std::size_t k = 0; k < p; ++k) {
            double dot = 0;
            for (std::size_t i = 0; i < n; ++i) dot += x[i][k] * e[i];
            // The bound grows with the length of e, so one factor serves both noise levels.
            ASSERT_NEAR(dot, 0.0, 1e-9 * std::sqrt(sse));
        }

        std::vector<CalibrationSample> samples;
        for (std::size_t i = 0; i < n; ++i) {
            double response = e[i];
            for (std::size_t k = 0; k < p; ++k) response += c.b[k] * x[i][k];
            if (form.response != ModelTransform::Identity) {
                // Squaring loses the sign: a response of -2 would be observed as 4 and come back
                // from the square root as 2, and the planted coefficients would no longer fit.
                ASSERT_GT(response, 0.0);
            }
            const double observed = form.response == ModelTransform::Log    ? std::exp(response)
                                    : form.response == ModelTransform::Root ? response * response
                                                                            : response;
            samples.push_back({static_cast<long long>(i + 1), features[i], observed});
        }
        const AttributeCalibration result = CalibrateAttribute(c.attribute, samples);
        const std::string name(ModelAttributeName(c.attribute));
        // The message is evaluated only when the assertion fails, that is, when there is a refusal
        // to dereference.
        ASSERT_FALSE(result.refusal) << *result.refusal;
        ASSERT_EQ(result.model.coefficients.size(), p);
        for (std::size_t k = 0; k < p; ++k) {
            // The tolerance is relative for large coefficients and absolute for small ones: 900
            // may be off by about 9e-6, and 0.05 by about 1e-8.
            EXPECT_NEAR(result.model.coefficients[k], c.b[k], 1e-8 * (1 + std::abs(c.b[k]))) << name << " b" << k;
        }
        // Divided by the degrees of freedom, not by n: HGM, with 3 coefficients on 40 plots,
        // divides by 37.
        const double variance = sse / static_cast<double>(n - p);
        EXPECT_NEAR(result.model.residual_variance, variance, 1e-12 * variance) << name;
        // The estimate of a plot in the fit: the back-transform with the constant of its kind.
        const double prediction = [&] {
            double sum = 0;
            for (std::size_t k = 0; k < p; ++k) sum += c.b[k] * x[0][k];
            return sum;
        }();
        // The mean on the transformed scale does not transform back into the mean of the observed
        // values. With normal errors the exponential gains half the variance in its exponent, and
        // the square gains the variance itself: a prediction of 3 with variance 0.5 gives 9.5.
        const double expected = form.response == ModelTransform::Log    ? std::exp(prediction + variance / 2)
                                : form.response == ModelTransform::Root ? prediction * prediction + variance
                                                                        : prediction;
        EXPECT_NEAR(result.fitted.pairs[0].estimated, expected, 1e-9 * std::abs(expected)) << name;
        ASSERT_TRUE(result.model.fit);
        EXPECT_EQ(result.model.fit->n, n);
        EXPECT_EQ(result.fixed.n, static_cast<int>(n));
    }
}

TEST(CalibrateAttribute, LeaveOneOutEqualsRefittingWithoutEachPlot) {
    for (ModelAttribute attribute : {ModelAttribute::HGM, ModelAttribute::Vol, ModelAttribute::N}) {
        const ModelForm& form = FormOf(attribute);
        std::mt19937_64 random(99);
        std::normal_distribution<double> noise(0.0, 0.1);
        std::vector<CalibrationSample> samples;
        for (long long i = 1; i <= 30; ++i) {
            const PlotFeatures f = DrawFeatures(random);
            // Before the noise the base lies between 2.4 and 5.9, so with a deviation of 0.1 it
            // stays well clear of zero.
            const double base = 2.0 + 0.1 * f.hf[8] + 0.05 * f.hf_mean + noise(random);
            const double observed = form.response == ModelTransform::Log    ? std::exp(base)
                                    : form.response == ModelTransform::Root ? base * base
                                                                            : 500 * base;
            samples.push_back({i, f, observed});
        }
        const AttributeCalibration all = CalibrateAttribute(attribute, samples);
        ASSERT_FALSE(all.refusal);
        ASSERT_EQ(all.left_one_out.pairs.size(), samples.size());
        double sum = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::vector<CalibrationSample> others = samples;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
            // A full fit on the other 29 plots, with its own coefficients and residual variance,
            // is the reference that the left-one-out estimate must match, however that one is
            // computed.
            const AttributeCalibration refit = CalibrateAttribute(attribute, others);
            ASSERT_FALSE(refit.refusal);
            const double direct = EstimateAttribute(form, refit.model, samples[i].features);
            EXPECT_NEAR(all.left_one_out.pairs[i].estimated, direct, 1e-9 * std::abs(direct))
                << ModelAttributeName(attribute) << " plot " << i + 1;
            sum += (direct - samples[i].observed) * (direct - samples[i].observed);
        }
        // The mean is taken over all 30 plots, with no correction for the number of coefficients.
        EXPECT_NEAR(all.left_one_out.rmse, std::sqrt(sum / 30.0), 1e-9 * all.left_one_out.rmse);
        // A plot pulls the fit towards itself only when it takes part, so the errors have to grow
        // once it is left out.
        EXPECT_GT(all.left_one_out.rmse, all.fitted.rmse);
    }
}

TEST(CalibrateAttribute, RefusesFitsTheDataCannotCarry) {
    std::mt19937_64 random(3);
    // The calls share one generator by reference, and the braced list below is evaluated in order,
    // so the plots differ between cases but repeat from run to run.
    const auto samples = [&](std::size_t n, auto&& change) {
        std::vector<CalibrationSample> s;
        for (std::size_t i = 0; i < n; ++i) {
            PlotFeatures f = DrawFeatures(random);
            change(f);
            // The observed values cycle through 10 to 16: positive, so that a logarithm or root
            // exists, and not constant.
            s.push_back({static_cast<long long>(i + 1), f, 10.0 + static_cast<double>(i % 7)});
        }
        return s;
    };
    const auto nothing = [](PlotFeatures&) {};
    const struct {
        ModelAttribute attribute;
        std::vector<CalibrationSample> samples;
        std::string expected;
    } cases[] = {
        {ModelAttribute::Vol, samples(17, nothing),
         "Vol: 17 plots can be used, fewer than the 18 that its 6 coefficients need"},
        {ModelAttribute::DGM, samples(23, nothing), "DGM: 23 plots can be used, fewer than the 24"},
        {ModelAttribute::HGM, samples(30, [](PlotFeatures& f) { f.hf[6] = 12; }),
         "HGM: the predictor hf60 takes one value (12) on all 30 plots"},
        {ModelAttribute::DGM, samples(30, [](PlotFeatures& f) { f.hf[5] = f.hf[2]; }),
         "DGM: the predictors are linearly dependent on these plots (condition number "},
    };
    for (const auto& c : cases) {
        const AttributeCalibration result = CalibrateAttribute(c.attribute, c.samples);
        ASSERT_TRUE(result.refusal) << c.expected;
        // rfind at position 0 tests for a prefix, so the end of a message, such as the condition
        // number's value, is left open.
        EXPECT_EQ(result.refusal->rfind(c.expected, 0), 0u) << *result.refusal;
        EXPECT_FALSE(result.model.fit);
        EXPECT_EQ(result.fixed.n, static_cast<int>(c.samples.size()));  // the fixed model's figures stay
    }
    // Enough plots: the same data is fitted.
    EXPECT_FALSE(CalibrateAttribute(ModelAttribute::Vol, samples(18, nothing)).refusal);
}

TEST(CalibrateAttribute, UsableSampleCountsWhyAPlotIsLeftOut) {
    std::mt19937_64 random(1);
    const PlotFeatures good = DrawFeatures(random);
    PlotFeatures no_median = good;
    no_median.hf[5] = 0;  // ln(hf50) cannot be formed
    // One tally goes through all five calls, so the counts at the end cover them together: plot 2
    // for its feature, plots 3 and 4 for their response.
    CalibrationLeftOut left_out;
    EXPECT_TRUE(UsableSample(FormOf(ModelAttribute::Vol), {1, good, 120}, left_out));
    EXPECT_FALSE(UsableSample(FormOf(ModelAttribute::Vol), {2, no_median, 120}, left_out));
    EXPECT_FALSE(UsableSample(FormOf(ModelAttribute::Vol), {3, good, 0}, left_out));   // ln(0)
    EXPECT_FALSE(UsableSample(FormOf(ModelAttribute::G), {4, good, -1}, left_out));    // sqrt(-1)
    EXPECT_TRUE(UsableSample(FormOf(ModelAttribute::N), {5, good, 0}, left_out));      // no stems is a value
    EXPECT_EQ(left_out.undefined_feature, 1);
    EXPECT_EQ(left_out.outside_response, 2);
}

TEST(ScaledConditionNumber, IsTheRatioOfTheExtremeSingularValuesOfTheScaledColumns) {
    const double r2 = std::sqrt(0.5);
    const struct {
        // The values go row by row: the first design has the rows (1, 0), (0, 5) and (0, 0), hence
        // columns at right angles.
        Design design;
        double expected;
    } cases[] = {
        {{3, 2, {1, 0, 0, 5, 0, 0}}, 1.0},                                      // orthogonal, any lengths
        {{2, 2, {1, 1, 0, 1}}, std::sqrt((1 + r2) / (1 - r2))},                 // columns at 45 degrees
        {{3, 2, {1, 2, 1, 2, 1, 2}}, std::numeric_limits<double>::infinity()},  // one column twice the other
        {{2, 2, {0, 1, 0, 2}}, std::numeric_limits<double>::infinity()},        // a column of zeros
    };
    // Two columns of unit length with cosine c have the singular values sqrt(1 + c) and sqrt(1 -
    // c). At 45 degrees c is about 0.7071 and the ratio about 2.414.
    for (const auto& c : cases) {
        const double got = ScaledConditionNumber(c.design);
        if (std::isinf(c.expected)) {
            // Rounding can leave a tiny singular value in place of 0, so a very large number is
            // accepted as well as infinity.
            EXPECT_GT(got, 1e12);
        } else {
            EXPECT_NEAR(got, c.expected, 1e-12);
        }
    }
}

}  // namespace
}  // namespace kuvo3::calibration
