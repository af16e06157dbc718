/*
 * Checks the reader that cuts text into items and the parser that turns an item into a number.
 * Items end at a comma, a line feed or a CR LF pair, and the reader hands them out one by one with
 * no sign of which delimiter ended them. Blanks are dropped by the reader, so the parser can be
 * strict and refuse them.
 */
#include "common/text_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace kuvo3 {
namespace {

// Every item of `text`, read until the reader reports the end.
std::vector<std::string> AllItems(const std::string& text) {
    // An empty item is a set optional holding "", so it does not end the loop below; just nullopt
    // does.
    TextItemReader reader(text);
    std::vector<std::string> items;
    while (auto item = reader.NextItem()) items.push_back(*item);
    return items;
}

using Items = std::vector<std::string>;

TEST(TextItemReader, SplitsAtCommasAndAtCrLfOrLf) {
    struct Case {
        const char* text;
        Items items;
    };
    // A CR counts as part of a line end only directly before a LF. In "a\r\r\nb" the second CR
    // belongs to the line end and the first stays in the item, giving "a\r" and "b".
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a\nb\nc\n", {"a", "b", "c"}},
        {"a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"a,b\r\nc\nd", {"a", "b", "c", "d"}},
        // A CR on its own ends no line: it stays in its item.
        {"a\rb\rc", {"a\rb\rc"}},
        {"7,2514050,6855050\r9,2514050,6855050\r\n", {"7", "2514050", "6855050\r9", "2514050", "6855050"}},
        {"a\r\r\nb", {"a\r", "b"}},
        {"a,b\r", {"a", "b\r"}},
        {"3,2,100,200,2,-1,dem.bin\r\n", {"3", "2", "100", "200", "2", "-1", "dem.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllItems(c.text), c.items);
    }
}

TEST(TextItemReader, DropsBlanksAroundAnItemButNotInside) {
    EXPECT_EQ(AllItems("  12 , 3.5\t,\tx y  \n"), (Items{"12", "3.5", "x y"}));
}

TEST(TextItemReader, KeepsCommasAndBlanksInsideQuotes) {
    EXPECT_EQ(AllItems("\"c:\\a,b\\dem.bin\",5\n"), (Items{"c:\\a,b\\dem.bin", "5"}));
    EXPECT_EQ(AllItems("\" two words \"\r\n7"), (Items{" two words ", "7"}));
    // Quotes make an empty item explicit: it is returned as "" and not skipped like a blank line.
    EXPECT_EQ(AllItems("\"\",1"), (Items{"", "1"}));
}

TEST(TextItemReader, AQuotedItemNeverSpansLines) {
    struct Case {
        const char* text;
        Items items;
    };
    // Ending an open quote at the line end limits the damage to one line. In the fourth case the
    // quote after c comes in the middle of an unquoted item, so it is kept as an ordinary
    // character.
    const Case cases[] = {
        // An unclosed quote ends at the line end; the next line is read as usual.
        {"\"d.bin\r\n5,6\r\n", {"d.bin", "5", "6"}},
        {"\"d.bin\n5", {"d.bin", "5"}},
        {"\"d.bin", {"d.bin"}},
        {"\"a,b\r\nc\"\r\n", {"a,b", "c\""}},
        // A CR on its own inside the quotes belongs to the item.
        {"\"a\rb\",1", {"a\rb", "1"}},
        // After the closing quote, the rest up to the delimiter is passed over.
        {"\"a\"xyz,1", {"a", "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AllItems(c.text), c.items);
    }
}

TEST(TextItemReader, SkipsBlankLines) {
    EXPECT_EQ(AllItems("\n\n1\r\n\r\n  \r\n2\n\n\n"), (Items{"1", "2"}));
    EXPECT_EQ(AllItems(""), Items{});
    EXPECT_EQ(AllItems("\r\n \n\t\n"), Items{});
}

TEST(TextItemReader, ATrailingCommaLeavesOneEmptyItem) {
    // A comma promises another item even when the text stops there, whereas a final line end
    // promises nothing: "1,2," has three items but "1,2\n" would have two.
    EXPECT_EQ(AllItems("1,2,"), (Items{"1", "2", ""}));
    EXPECT_EQ(AllItems("1,,2"), (Items{"1", "", "2"}));
}

TEST(TextItemReader, AtEndOnlyWhenNothingButBlanksAndLineEndsIsLeft) {
    TextItemReader reader("7,1.5\r\n\r\n  \n");
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.NextItem(), std::optional<std::string>("7"));
    EXPECT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.NextItem(), std::optional<std::string>("1.5"));
    // AtEnd has to look past the remaining blank lines without an item being asked for. Asking
    // again after the end keeps giving nullopt.
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.NextItem(), std::nullopt);
    EXPECT_EQ(reader.NextItem(), std::nullopt);

    EXPECT_TRUE(TextItemReader("").AtEnd());
    EXPECT_TRUE(TextItemReader(" \r\n\n").AtEnd());
    // The lone CR is item content, not a line end, so something is still left to read.
    EXPECT_FALSE(TextItemReader(" \r").AtEnd());
    EXPECT_FALSE(TextItemReader("\n\nx").AtEnd());
}

TEST(ParseNumber, ReadsPlainDecimals) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"12", 12},       {"-3.5", -3.5},   {".5", 0.5},   {"+2", 2},     {"1e3", 1000},
        {"2514123.456", 2514123.456},       {"-0", 0},     {"1E-2", 0.01}, {"007", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = ParseNumber(c.text);
        ASSERT_TRUE(value.has_value());
        // The comparison is exact: the parsed double must equal the one the compiler makes from
        // the literal. Negative zero passes as 0 because the two compare equal.
        EXPECT_EQ(*value, c.value);
    }
}

TEST(ParseNumber, RejectsAnythingElse) {
    // The whole text must be a finite decimal number. This rules out a valid start such as
    // "12abc", a decimal comma, the hexadecimal and inf/nan spellings that strtod takes, and
    // 1e999, which overflows a double.
    for (const char* text : {"", "abc", "12abc", "1,5", "0x10", "inf", "nan", "-", ".", "1e999", " 12", "1 2",
                             "--1", "1.2.3"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseNumber(text), std::nullopt);
    }
}

}  // namespace
}  // namespace kuvo3
