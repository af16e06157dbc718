/*
 * Checks the comparison of field measurements with estimates, from text input to printed table.
 * The field CSV and the results text are parsed separately, joined by plot number in
 * CompareWithField, and turned into one AttributeAccuracy per attribute. That record holds the
 * pairs, the figures formed from them and the counts of plots left out, and the notes, the
 * worst-plot ranking and both table writers start from it. Some tests skip the join and fill the
 * pairs by hand, so that ComputeFigures and WorstPlots can be given exact edge cases.
 */
#include "validation/accuracy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "validation/accuracy_table.h"
#include "validation/csv_table.h"
#include "validation/validation_notes.h"

namespace kuvo3::validation {
namespace {

// Keeps both input tables beside the figures, because ValidationNotes needs all three.
struct Joined {
    FieldTable field;
    ResultsTable results;
    std::array<AttributeAccuracy, kAttributeCount> accuracy;
};

// Either text can be replaced to set up a special case. The column mapping stays that of the
// fixtures, so a replacement field text must keep the column names that mapping refers to.
Joined JoinFixtures(const std::string& results_text = testing::kResultsText,
                    const std::string& field_text = testing::kFieldText) {
    Result<FieldColumns> columns = ParseColumnMapping(testing::kColumns);
    Result<CsvTable> csv = ParseCsv(field_text);
    Result<FieldTable> field = ReadFieldTable(*csv, *columns);
    Result<ResultsTable> results = ReadResultsTable(results_text);
    EXPECT_TRUE(field.ok() && results.ok());
    Joined j{*field, *results, {}};
    j.accuracy = CompareWithField(j.field, j.results);
    return j;
}

// Figures worked out by hand from the fixtures.
TEST(CompareWithField, ComputesBiasRmseAndR2) {
    const Joined j = JoinFixtures();
    const struct {
        Attribute attribute;
        int n;
        double observed_mean, estimated_mean, bias, bias_pct, rmse, rmse_pct, r2;
    } cases[] = {
        // Vol: (100,110) (100,90) (120,130): residuals 10, -10, 10; SS_res 300, SS_tot 266.67.
        {Attribute::Vol, 3, 320.0 / 3, 110.0, 10.0 / 3, 3.125, 10.0, 9.375, -0.125},
        // G: plot 2's estimate is empty; (18,20) (24,25): residuals 2, 1; SS_res 5, SS_tot 18.
        {Attribute::G, 2, 21.0, 22.5, 1.5, 100.0 * 1.5 / 21.0, std::sqrt(2.5), 100.0 * std::sqrt(2.5) / 21.0,
         1.0 - 5.0 / 18.0},
        // N: plot 2 has no field value; (900,1000) (100,-50): residuals 100, -150.
        {Attribute::N, 2, 500.0, 475.0, -25.0, -5.0, std::sqrt(16250.0), 100.0 * std::sqrt(16250.0) / 500.0,
         1.0 - 32500.0 / 320000.0},
        // HGM: (17,18) (12,12) (21,20): residuals 1, 0, -1; SS_res 2, SS_tot (1 + 196 + 169) / 9.
        {Attribute::HGM, 3, 50.0 / 3, 50.0 / 3, 0.0, 0.0, std::sqrt(2.0 / 3.0), 100.0 * std::sqrt(2.0 / 3.0) / (50.0 / 3),
         1.0 - 2.0 / (366.0 / 9.0)},
    };
    // A residual is estimated minus observed, RMSE divides by n, and the percentages are relative
    // to the observed mean. For Vol that gives sqrt(300 / 3) = 10, then 100 x 10 / 106.67 = 9.375,
    // and R2 = 1 - 300 / 266.67 = -0.125. R2 may go below zero and must not be clamped.
    for (const auto& c : cases) {
        const AttributeAccuracy& a = j.accuracy[Index(c.attribute)];
        SCOPED_TRACE(std::string(AttributeName(c.attribute)));
        EXPECT_TRUE(a.measured);
        EXPECT_EQ(a.n, c.n);
        EXPECT_NEAR(a.observed_mean, c.observed_mean, 1e-9);
        EXPECT_NEAR(a.estimated_mean, c.estimated_mean, 1e-9);
        EXPECT_NEAR(a.bias, c.bias, 1e-9);
        EXPECT_NEAR(a.bias_pct, c.bias_pct, 1e-9);
        EXPECT_NEAR(a.rmse, c.rmse, 1e-9);
        EXPECT_NEAR(a.rmse_pct, c.rmse_pct, 1e-9);
        EXPECT_NEAR(a.r2, c.r2, 1e-9);
    }
    // Plot 3's estimate of -50 is counted as negative but still takes part in the figures: N's
    // bias is (100 - 150) / 2 = -25.
    EXPECT_EQ(j.accuracy[Index(Attribute::N)].negative_estimates, 1);
    EXPECT_EQ(j.accuracy[Index(Attribute::Vol)].negative_estimates, 0);
}

TEST(CompareWithField, CountsThePlotsLeftOutPerAttribute) {
    const Joined j = JoinFixtures();
    // A plot is left out for one reason per attribute, so the three counts can be added up. For G,
    // plots 5, 4 and 2 fall out for three different reasons, giving a total of 3.
    const struct {
        Attribute attribute;
        int no_field_value, no_results, empty_estimate;
    } cases[] = {
        {Attribute::Vol, 1, 1, 0},  // plot 5 has no field row; plot 4 no results line
        {Attribute::G, 1, 1, 1},    // and plot 2's G estimate is empty
        {Attribute::N, 2, 1, 0},    // and plot 2 has no field N
        {Attribute::DGM, 1, 1, 0},
    };
    for (const auto& c : cases) {
        const LeftOut& left = j.accuracy[Index(c.attribute)].left_out;
        SCOPED_TRACE(std::string(AttributeName(c.attribute)));
        EXPECT_EQ(left.no_field_value, c.no_field_value);
        EXPECT_EQ(left.no_results, c.no_results);
        EXPECT_EQ(left.empty_estimate, c.empty_estimate);
        EXPECT_EQ(left.total(), c.no_field_value + c.no_results + c.empty_estimate);
    }
}

TEST(CompareWithField, DuplicatedResultsLinesCountOnceWithTheLastLine) {
    const std::string results =
        "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
        "001,10.00,20.00,500.0,20.0,-250,18.0,20.0,\r\n"
        "003,12.00,22.00,130.0,25.0,-50,20.0,24.0,\r\n"
        "001,10.00,20.00,110.0,20.0,1000,18.0,20.0,\r\n";
    const Joined j = JoinFixtures(results);
    const AttributeAccuracy& vol = j.accuracy[Index(Attribute::Vol)];
    ASSERT_EQ(vol.n, 2);
    EXPECT_EQ(vol.pairs[0].plot, 1);
    EXPECT_DOUBLE_EQ(vol.pairs[0].estimated, 110.0);
    EXPECT_DOUBLE_EQ(vol.bias, 10.0);
    EXPECT_EQ(j.accuracy[Index(Attribute::N)].negative_estimates, 1);  // plot 3 only
    const std::vector<std::string> notes = ValidationNotes(j.field, j.results, j.accuracy);
    // Searches for a fragment within each note, so the test does not depend on the order of the
    // notes or on the rest of their wording.
    const auto said = [&notes](const std::string& text) {
        for (const std::string& note : notes) {
            if (note.find(text) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(said("several lines (1)"));
    // The negative estimate of the line set aside stays visible.
    EXPECT_TRUE(said("N: the set-aside line 2 of plot 001 has a negative estimate (-250.0 stems/ha)"));
}

TEST(CompareWithField, FiguresThatCannotBeFormedAreNaN) {
    AttributeAccuracy none;
    ComputeFigures(none);
    EXPECT_EQ(none.n, 0);
    EXPECT_TRUE(std::isnan(none.bias));
    EXPECT_TRUE(std::isnan(none.r2));

    AttributeAccuracy alike;
    // The residuals are 1 and -1, so RMSE is 1, but the observed values have no spread: SS_tot is
    // 0 and R2 would divide by it.
    alike.pairs = {{1, 5.0, 6.0, {}}, {2, 5.0, 4.0, {}}};
    ComputeFigures(alike);
    EXPECT_DOUBLE_EQ(alike.rmse, 1.0);
    EXPECT_TRUE(std::isnan(alike.r2));  // the observed values do not vary

    AttributeAccuracy zero_mean;
    // The observed mean is (-1 + 1) / 2 = 0. The bias in units still exists, while both
    // percentages would divide by zero.
    zero_mean.pairs = {{1, -1.0, 0.0, {}}, {2, 1.0, 2.0, {}}};
    ComputeFigures(zero_mean);
    EXPECT_DOUBLE_EQ(zero_mean.bias, 1.0);
    EXPECT_TRUE(std::isnan(zero_mean.bias_pct));
    EXPECT_TRUE(std::isnan(zero_mean.rmse_pct));
}

TEST(WorstPlots, OrdersByTheSizeOfTheResidual) {
    AttributeAccuracy a;
    // The residuals are 1, -8, 4, 0 and -4, so ranking by size starts with plots 2, 3 and 5.
    a.pairs = {{1, 10, 11, {}}, {2, 10, 2, {}}, {3, 10, 14, {}}, {4, 10, 10, {}}, {5, 10, 6, {}}};
    const std::vector<PairedValue> worst = WorstPlots(a, 3);
    ASSERT_EQ(worst.size(), 3u);
    EXPECT_EQ(worst[0].plot, 2);
    EXPECT_EQ(worst[1].plot, 3);  // |4| before plot 5's |-4|: ties keep the file order
    EXPECT_EQ(worst[2].plot, 5);
    // Asking for more plots than there are pairs returns the pairs there are.
    EXPECT_EQ(WorstPlots(a, 10).size(), 5u);
}

TEST(AccuracyCsv, WritesTheHeaderAndOneLinePerMeasuredAttribute) {
    Joined j = JoinFixtures();
    // An attribute marked as not measured gets no line at all, which is why the expected text ends
    // with HGM.
    j.accuracy[Index(Attribute::DGM)].measured = false;
    const std::string csv = AccuracyCsv(j.accuracy);
    // Means, bias and RMSE carry three decimals, percentages two and R2 four. The last column is
    // the total of the left-out counts, for example 1 + 1 + 1 = 3 for G.
    const std::string expected_start =
        "attribute,n,observed_mean,estimated_mean,bias,bias_pct,rmse,rmse_pct,r2,left_out\r\n"
        "Vol,3,106.667,110.000,3.333,3.13,10.000,9.38,-0.1250,2\r\n"
        "G,2,21.000,22.500,1.500,7.14,1.581,7.53,0.7222,3\r\n"
        "N,2,500.000,475.000,-25.000,-5.00,127.475,25.50,0.8984,3\r\n"
        "HGM,3,16.667,16.667,0.000,0.00,0.816,4.90,0.9508,2\r\n";
    EXPECT_EQ(csv, expected_start);

    // Measured but without a single pair: the line stays, with n = 0, its seven undefined figures
    // written as empty fields rather than as NaN, and the 4 left-out plots still reported.
    AttributeAccuracy empty;
    empty.measured = true;
    empty.attribute = Attribute::G;
    empty.left_out.no_results = 4;
    ComputeFigures(empty);
    std::array<AttributeAccuracy, kAttributeCount> only_empty;
    only_empty[1] = empty;
    EXPECT_NE(AccuracyCsv(only_empty).find("\r\nG,0,,,,,,,,4\r\n"), std::string::npos);
}

TEST(AccuracyTableText, AlignsTheColumns) {
    const std::string text = AccuracyTableText(JoinFixtures().accuracy);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Collects the text before each line feed. A last line without one would be missed, so the
    // count of six below also requires the table to end with a line feed.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 6u);  // the head and five attributes
    EXPECT_TRUE(lines[0].starts_with("attribute"));
    // The columns are right-aligned, so the end of the R2 heading is also where each R2 figure
    // ends. Vol's six characters before that point must be -0.125, with three decimals here
    // against four in the CSV.
    const std::size_t r2_end = lines[0].find("R2") + 2;
    for (const std::string& line : lines) EXPECT_EQ(line.size(), lines[0].size()) << line;
    EXPECT_EQ(lines[1].substr(0, 3), "Vol");
    EXPECT_EQ(lines[1].substr(r2_end - 6, 6), "-0.125");
    EXPECT_NE(lines[3].find("-25.00"), std::string::npos);
}

}  // namespace
}  // namespace kuvo3::validation
