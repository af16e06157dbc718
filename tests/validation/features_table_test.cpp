/*
 * Checks the features reader against the real writer: text from FeaturesHeaderLine and
 * FormatFeaturesLine is read back and compared, so a change of format on one side shows up here.
 * Malformed texts must be refused with the exact message.
 */
#include "validation/features_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/features_file.h"

namespace kuvo3::validation {
namespace {

// A features file's text as Step 3 writes it, from estimates made up for the test.
std::string StepThreeText() {
    // One third has no finite binary or decimal form, so it reads back equal only if enough digits
    // are written.
    PlotEstimate a;
    a.first_n = 30;
    a.last_n = 31;
    a.features.hf_mean = 14.2;
    a.features.hf[5] = 1.0 / 3.0;
    a.features.pl[7] = NAN;  // undefined: written empty
    PlotEstimate b = a;
    b.features.hf_mean = 9.5;
    return FeaturesHeaderLine() + FormatFeaturesLine(7, 2515000.5, 6857000.25, &a) +
           FormatFeaturesLine(8, 2515100, 6857100, nullptr) + FormatFeaturesLine(7, 2515000.5, 6857000.25, &b);
}

TEST(ReadFeaturesTable, ReadsBackWhatStepThreeWritesExactly) {
    // Plot 7 keeps its place ahead of plot 8, although the values that count come from its later
    // line.
    const auto table = ReadFeaturesTable(StepThreeText());
    ASSERT_TRUE(table.ok()) << table.error();
    ASSERT_EQ(table->order, (std::vector<long long>{7, 8}));
    EXPECT_EQ(table->repeated_plots, (std::vector<long long>{7}));
    const PlotFeatures& seven = table->plots.at(7);
    EXPECT_EQ(seven.hf_mean, 9.5);  // the last line of a repeated number
    EXPECT_EQ(seven.hf[5], 1.0 / 3.0);
    EXPECT_TRUE(std::isnan(seven.pl[7]));
    EXPECT_TRUE(std::isnan(table->plots.at(8).hf_mean));  // a plot without estimates
}

TEST(ReadFeaturesTable, RefusesWhatItCannotRead) {
    const std::string header = FeaturesHeaderLine();
    // Valid values for the 17 columns after the plot number, so that 7.5 is the one fault in its
    // case. In the last case 1e999 is well-formed but overflows a double, and is refused like
    // text.
    const std::string cells = ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n";
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plot,X,Y\n1,2,3\n", "no column \"hf_mean\"."},
        {"id,hf_mean\n", "no column \"plot\"; a features file starts with the header Step 3 writes."},
        {header + "7.5" + cells, "line 2: the plot number \"7.5\" is not a whole number."},
        {header + "7,1,2,3,4,abc,6,7,8,9,10,11,12,13,14,15,16,17\n", "line 2, column hf_mean: \"abc\" is not a finite number."},
        {header + "7,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,1e999\n", "line 2, column pl70: \"1e999\" is not a finite number."},
    };
    for (const auto& c : cases) {
        const auto table = ReadFeaturesTable(c.text);
        ASSERT_FALSE(table.ok()) << c.text;
        EXPECT_EQ(table.error(), c.expected);
    }
}

}  // namespace
}  // namespace kuvo3::validation
