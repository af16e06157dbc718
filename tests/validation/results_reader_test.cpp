/*
 * Feeds small results texts to ReadResultsTable and checks what becomes of each line: kept as a
 * plot, set aside as an earlier duplicate, or listed as unreadable. Only a wrong header makes the
 * whole read fail here; bad plot lines are reported beside the good ones. Line numbers count from
 * 1 with the header included, so they match what an editor shows.
 */
#include "validation/results_reader.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace kuvo3::validation {
namespace {

TEST(ReadResultsTable, ReadsPlotLinesWithEmptyAndNegativeEstimates) {
    const Result<ResultsTable> table = ReadResultsTable(testing::kResultsText);
    ASSERT_TRUE(table.ok()) << table.error();
    ASSERT_EQ(table->lines.size(), 4u);
    const ResultsLine& second = table->lines[1];
    EXPECT_EQ(second.plot, 2);
    EXPECT_DOUBLE_EQ(second.x, 11.0);
    EXPECT_EQ(second.estimates[Index(Attribute::Vol)], 90.0);
    // An empty field has to stay distinct from 0, which would enter the figures as a real
    // estimate.
    EXPECT_FALSE(second.estimates[Index(Attribute::G)].has_value());
    EXPECT_EQ(second.line, 3);
    // A negative estimate is kept as read. Dropping it at this point would hide it from the notes
    // and pictures made later.
    EXPECT_EQ(table->lines[2].estimates[Index(Attribute::N)], -50.0);
    EXPECT_TRUE(table->repeated_plots.empty());
    EXPECT_TRUE(table->unreadable_lines.empty());
}

TEST(ReadResultsTable, ARepeatedPlotNumberKeepsItsLastLine) {
    const std::string text =
        "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
        "007,1.00,2.00,100.0,10.0,500,15.0,20.0,\r\n"
        "008,1.00,2.00,50.0,5.0,300,10.0,12.0,\r\n"
        "007,3.00,4.00,140.0,14.0,,16.0,21.0,\r\n";
    const Result<ResultsTable> table = ReadResultsTable(text);
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(table->lines.size(), 2u);
    // The later line for plot 7 takes the place of the first, so the order stays 7, 8 and not 8,
    // 7.
    EXPECT_EQ(table->lines[0].plot, 7);
    EXPECT_EQ(table->lines[0].estimates[0], 140.0);
    // The last line counts as a whole: its empty N is not filled with the 500 of the line it
    // replaces.
    EXPECT_FALSE(table->lines[0].estimates[Index(Attribute::N)].has_value());
    EXPECT_DOUBLE_EQ(table->lines[0].x, 3.0);
    EXPECT_EQ(table->lines[0].line, 4);
    EXPECT_EQ(table->repeated_plots, (std::vector<long long>{7}));
    ASSERT_EQ(table->set_aside.size(), 1u);
    // The replaced line keeps its own number and values, 2 and 100.0, so both can still be
    // reported.
    EXPECT_EQ(table->set_aside[0].line, 2);
    EXPECT_EQ(table->set_aside[0].estimates[0], 100.0);
}

TEST(ReadResultsTable, LinesThatAreNotPlotLinesAreCounted) {
    const std::string text =
        "Plot_ID, X, Y, Vol, G, N, HGM, DGM\n"
        "001,1.00,2.00,100.0,10.0,500,15.0,20.0\n"   // no closing comma: still a plot line
        "\n"
        "002,1.00,2.00,100.0,10.0\n"                  // cut short
        "003,1.00,2.00,abc,10.0,500,15.0,20.0,\n"    // not a number
        "0x4,1.00,2.00,1,1,1,1,1,\n"                 // not a plot number
        "005,1.00,2.00,1,1,1,1,1,extra\n";           // a ninth field that is not empty
    const Result<ResultsTable> table = ReadResultsTable(text);
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(table->lines.size(), 1u);
    EXPECT_EQ(table->lines[0].plot, 1);
    EXPECT_EQ(table->unreadable_lines, (std::vector<int>{4, 5, 6, 7}));
}

TEST(ReadResultsTable, AnotherHeaderIsRefusedAndQuoted) {
    // The three cases are no header at all, other names, and the right names with DGM missing at
    // the end.
    for (const char* text : {"", "plot,x,y,vol\r\n1,2,3,4\r\n", "Plot_ID, X, Y, Vol, G, N, HGM\r\n"}) {
        const Result<ResultsTable> table = ReadResultsTable(text);
        ASSERT_FALSE(table.ok()) << text;
        EXPECT_NE(table.error().find("Plot_ID, X, Y, Vol, G, N, HGM, DGM"), std::string::npos);
    }
    EXPECT_TRUE(ReadResultsTable("Plot_ID,X,Y,Vol,G,N,HGM,DGM").ok());  // blanks between names do not matter
}

}  // namespace
}  // namespace kuvo3::validation
