/*
 * Checks the text file of regression results, from its header line to the lines appended for each
 * plot. StartResultsFile creates the file or replaces an old one, OpenResultsFileForAppend reopens
 * it, and AppendResultsLine adds a line of the kind FormatResultsLine builds. Lines are compared
 * character by character, including the CR LF ending and the comma after the last estimate. File
 * tests work in a temporary folder, and the failure tests aim at a folder that does not exist.
 */
#include "estimation/results_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "estimation/fixtures.h"
#include "support/temp_dir.h"

namespace kuvo3 {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing::WorkedExampleFeatures;

// A text with n commas gives n + 1 fields, so a trailing comma shows up as an empty last field:
// "a,b," gives "a", "b" and "".
std::vector<std::string> SplitAtCommas(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    // The last field has no comma behind it and is pushed here, even when it is empty.
    fields.push_back(field);
    return fields;
}

TEST(StartResultsFile, WritesTheHeaderLineWithCrLf) {
    TempDir dir;
    const auto path = dir / "Regression_results.txt";
    EXPECT_FALSE(StartResultsFile(path).has_value());
    const std::string content = ReadFile(path);
    EXPECT_EQ(content, "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n");
    // The last two characters are the CR LF, which would otherwise stick to the last name.
    const auto names = SplitAtCommas(content.substr(0, content.size() - 2));
    ASSERT_EQ(names.size(), 8U);
    for (std::size_t k = 1; k < names.size(); ++k) EXPECT_EQ(names[k][0], ' ');
}

TEST(StartResultsFile, ReplacesAnEarlierRunsFile) {
    TempDir dir;
    const auto path = dir / "Regression_results.txt";
    // The old content is longer than the header, so anything not cut off would show in the
    // comparison.
    WriteFile(path, "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n001,1.00,2.00,3.0,4.0,5,6.0,7.0,\r\nmore\r\n");
    EXPECT_FALSE(StartResultsFile(path).has_value());
    EXPECT_EQ(ReadFile(path), "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n");
}

TEST(StartResultsFile, NamesTheFileWhenItCannotBeCreated) {
    TempDir dir;
    const auto path = dir / "missing folder" / "Regression_results.txt";
    const auto failure = StartResultsFile(path);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->message.find("Regression_results.txt"), std::string::npos) << failure->message;
    EXPECT_NE(failure->message.find("missing folder"), std::string::npos) << failure->message;
}

TEST(FormatResultsLine, WritesTheWorkedExamplePlot) {
    const StandAttributes a = EstimateStandAttributes(WorkedExampleFeatures());
    const std::string line = FormatResultsLine(17, 2514123.456, 6855432.1, a);
    EXPECT_EQ(line, "017,2514123.46,6855432.10,181.0,22.5,1754,19.0,22.4,\r\n");
    const auto fields = SplitAtCommas(line.substr(0, line.size() - 2));
    // Eight values, each followed by a comma, split into nine fields.
    ASSERT_EQ(fields.size(), 9U);
    EXPECT_EQ(fields[8], "");
}

TEST(FormatResultsLine, FormatsEachFieldWithItsPattern) {
    struct Case {
        const char* what;
        double plot;
        double x;
        double y;
        StandAttributes a;
        const char* expected;
    };
    // In the first case 0.125 becomes 0.13 and 0.25 becomes .3, so halves round away from zero.
    // Coordinates keep a zero before the point while estimates drop it, 0.04 giving .0. An N of
    // 0.4 rounds to zero and leaves its field empty, just as NaN does.
    const Case cases[] = {
        {"small values", 7, 0.5, 0.125, {0.04, 0.96, 0.4, 0.56, 0.25}, "007,0.50,0.13,.0,1.0,,.6,.3,\r\n"},
        {"N rounding to zero leaves two commas in a row", 45, 1, 2, {180.9986, 22.54029, 0.0, 19.04031, 22.40099},
         "045,1.00,2.00,181.0,22.5,,19.0,22.4,\r\n"},
        {"a negative N", 224, 10, 20, {1, 2, -7584.37, 3, 4}, "224,10.00,20.00,1.0,2.0,-7584,3.0,4.0,\r\n"},
        {"a four-digit plot number", 1234, 0, 0, {100, 10, 1000, 10, 10}, "1234,0.00,0.00,100.0,10.0,1000,10.0,10.0,\r\n"},
        {"undefined estimates give empty fields", 17, 2514123.456, 6855432.1, {kNaN, 22.54029, kNaN, 19.04031, kNaN},
         "017,2514123.46,6855432.10,,22.5,,19.0,,\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatResultsLine(c.plot, c.x, c.y, c.a), c.expected) << c.what;
}

TEST(FormatEmptyResultsLine, LeavesAllFiveEstimatesEmpty) {
    // Six commas follow the last coordinate: its own and one for each of the five empty estimates.
    EXPECT_EQ(FormatEmptyResultsLine(17, 2514123.456, 6855432.1), "017,2514123.46,6855432.10,,,,,,\r\n");
    const StandAttributes all_nan{kNaN, kNaN, kNaN, kNaN, kNaN};
    EXPECT_EQ(FormatResultsLine(17, 2514123.456, 6855432.1, all_nan), FormatEmptyResultsLine(17, 2514123.456, 6855432.1));
}

TEST(AppendResultsLine, AddsLinesAfterTheHeaderOfTheFile) {
    TempDir dir;
    const auto path = dir / "Regression_results.txt";
    ASSERT_FALSE(StartResultsFile(path).has_value());
    const StandAttributes worked{180.9986, 22.54029, 1753.649, 19.04031, 22.40099};
    // The file is opened anew for each plot, so the second opening must keep the first line. Plot
    // 17 comes before plot 1 to show that lines stay in the order of writing.
    for (double plot : {17.0, 1.0}) {
        auto out = OpenResultsFileForAppend(path);
        ASSERT_TRUE(out) << out.error();
        ASSERT_FALSE(AppendResultsLine(*out, plot, 2514123.456, 6855432.1, worked));
    }
    EXPECT_EQ(ReadFile(path),
              "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
              "017,2514123.46,6855432.10,181.0,22.5,1754,19.0,22.4,\r\n"
              "001,2514123.46,6855432.10,181.0,22.5,1754,19.0,22.4,\r\n");
}

TEST(OpenResultsFileForAppend, NamesTheFileWhenItCannotBeOpened) {
    TempDir dir;
    const auto opened = OpenResultsFileForAppend(dir / "missing folder" / "Regression_results.txt");
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("missing folder"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace kuvo3
