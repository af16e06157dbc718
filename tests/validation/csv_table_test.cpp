/*
 * Checks how CSV text becomes a header, rows of fields and the line number at which each row
 * starts. Those numbers count physical lines, including skipped ones, so that later messages can
 * point into the user's file.
 */
#include "validation/csv_table.h"

#include <gtest/gtest.h>

namespace kuvo3::validation {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(ParseCsv, ReadsBomCrLfQuotesAndBlanks) {
    const std::string text =
        "\xEF\xBB\xBF plot , \"name, full\" ,Vol\r\n"
        " 1 , \"a \"\"b\"\" \" , 12.5 \r\n"
        "\r\n"
        "   \r\n"
        "2,\"x\r\ny\",\r\n";
    const Result<CsvTable> table = ParseCsv(text);
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->header, (std::vector<std::string>{"plot", "name, full", "Vol"}));
    EXPECT_EQ(table->rows, (Rows{{"1", "a \"b\" ", "12.5"}, {"2", "x\r\ny", ""}}));
    EXPECT_EQ(table->row_lines, (std::vector<int>{2, 5}));
}

TEST(ParseCsv, AcceptsEveryLineEnd) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        const std::string text = std::string("id,v") + end + "1,2" + end + "3,4";  // no end after the last line
        const Result<CsvTable> table = ParseCsv(text);
        ASSERT_TRUE(table.ok());
        EXPECT_EQ(table->rows, (Rows{{"1", "2"}, {"3", "4"}})) << "line end " << static_cast<int>(end[0]);
        EXPECT_EQ(table->row_lines, (std::vector<int>{2, 3}));
    }
}

TEST(ParseCsv, SkipsBlankLinesBeforeTheHeaderAndRowsOfEmptyFields) {
    const Result<CsvTable> table = ParseCsv("\n\n  \nid,v\n,,\n7,8\n");
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table->header, (std::vector<std::string>{"id", "v"}));
    EXPECT_EQ(table->rows, (Rows{{"7", "8"}}));
    EXPECT_EQ(table->row_lines, (std::vector<int>{6}));
}

TEST(ParseCsv, AQuoteLeftOpenNamesItsLine) {
    const Result<CsvTable> table = ParseCsv("id,v\n1,2\n3,\"open\n4,5\n");
    ASSERT_FALSE(table.ok());
    EXPECT_NE(table.error().find("line 3"), std::string::npos) << table.error();
}

TEST(ParseCsv, EmptyTextHasNoHeader) {
    // Text without content is no parse error, so callers must check for an empty header
    // themselves.
    const Result<CsvTable> table = ParseCsv("\xEF\xBB\xBF\r\n");
    ASSERT_TRUE(table.ok());
    EXPECT_TRUE(table->header.empty());
    EXPECT_TRUE(table->rows.empty());
}

}  // namespace
}  // namespace kuvo3::validation
