/*
 * Checks how the text of a results file becomes column names and rows, and how reading it from
 * disk succeeds or fails. The parser is lenient: a line that is short or not numeric stays a row,
 * with its unreadable values left as nullopt, so that a row keeps the place of its line. Only a
 * file that cannot be read gives an error.
 */
#include "app/window/results_rows.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kuvo3::window {
namespace {

TEST(ResultsRowsTest, HeaderNamesAndFieldsOfEveryLine) {
    const auto parsed = ParseResultsText(
        "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n"
        "017,2514123.46,6855432.10,181.0,22.5,1754,19.0,22.4,\r\n"
        "003,0.50,-1.25,.6,1.0,,5.0,-8.0,\r\n");
    EXPECT_EQ(parsed.names, (std::vector<std::string>{"Plot_ID", "X", "Y", "Vol", "G", "N", "HGM", "DGM"}));
    ASSERT_EQ(parsed.rows.size(), 2U);

    const ResultsRow& first = parsed.rows[0];
    EXPECT_EQ(first.line, "017,2514123.46,6855432.10,181.0,22.5,1754,19.0,22.4,");
    EXPECT_EQ(first.fields.size(), 8U) << "the empty ninth field is no column";
    EXPECT_EQ(first.plot_id, 17.0);
    EXPECT_EQ(first.x, 2514123.46);
    EXPECT_EQ(first.y, 6855432.10);
    EXPECT_EQ(first.estimates[0], 181.0);
    // Estimates start after Plot_ID, X and Y, so estimate i is field i + 3: index 2 is N and index
    // 4 is DGM.
    EXPECT_EQ(first.estimates[2], 1754.0);
    EXPECT_EQ(first.estimates[4], 22.4);

    const ResultsRow& second = parsed.rows[1];
    EXPECT_EQ(second.fields[5], "");
    EXPECT_EQ(second.y, -1.25);
    EXPECT_EQ(second.estimates[0], 0.6) << "a value written without its integer digit";
    EXPECT_EQ(second.estimates[2], std::nullopt) << "an empty estimate";
    EXPECT_EQ(second.estimates[4], -8.0);
}

TEST(ResultsRowsTest, OddLinesStayRowsWithWhatTheyHold) {
    const struct {
        const char* name;
        const char* text;
        std::size_t rows;
    } cases[] = {
        {"empty file", "", 0},
        {"header alone", "Plot_ID, X, Y, Vol, G, N, HGM, DGM\r\n", 0},
        {"line ends with LF only", "h\n1,2,3,4,5,6,7,8,\n", 1},
        {"no line end at the end", "h\r\n1,2,3,4,5,6,7,8,", 1},
        {"blank lines at the end", "h\r\n1,2,3,4,5,6,7,8,\r\n\r\n\r\n", 1},
        {"a short line and a line of text", "h\r\n1,2\r\nnot numbers\r\n", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseResultsText(c.text).rows.size(), c.rows) << c.name;
    }
    // The first line ends after X, so Y has no value; in the second, "4e" has an exponent without
    // digits and must not be read as 4.
    const auto odd = ParseResultsText("h\r\n1,2\r\nx,y,z,abc,4e,,,,\r\n");
    EXPECT_EQ(odd.rows[0].plot_id, 1.0);
    EXPECT_EQ(odd.rows[0].x, 2.0);
    EXPECT_EQ(odd.rows[0].y, std::nullopt);
    EXPECT_EQ(odd.rows[1].plot_id, std::nullopt);
    EXPECT_EQ(odd.rows[1].estimates[0], std::nullopt);
    EXPECT_EQ(odd.rows[1].estimates[1], std::nullopt) << "a number cut short is no number";
}

TEST(ResultsRowsTest, ReadingAMissingFileNamesIt) {
    kuvo3::testing::TempDir dir;
    const auto missing = ReadResultsFile(dir / "Regression_results.txt");
    ASSERT_FALSE(missing);
    // The directory is still empty here, so the read fails, and the error has to carry the file
    // name for the user to know what is missing.
    EXPECT_NE(missing.error().find("Regression_results.txt"), std::string::npos) << missing.error();

    kuvo3::testing::WriteFile(dir / "r.txt", "h\r\n5,1,2,3,4,5,6,7,\r\n");
    const auto read = ReadResultsFile(dir / "r.txt");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rows.size(), 1U);
    EXPECT_EQ(read->rows[0].estimates[4], 7.0);
}

}  // namespace
}  // namespace kuvo3::window
