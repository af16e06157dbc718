// What the validation says about bad input: every item quoted short and escaped, cells that
// are not numbers counted and named, numbers that are not finite refused, figures of at
// most 15 significant digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validation/accuracy.h"
#include "validation/accuracy_table.h"
#include "validation/csv_table.h"
#include "validation/field_table.h"
#include "validation/results_reader.h"
#include "validation/validation_notes.h"

namespace kuvo3::validation {
namespace {

// Chains the two reading stages and passes on the error of whichever refuses the input, so a test
// can look at error() without knowing whether the parser or the column lookup stopped it.
Result<FieldTable> ReadField(const std::string& text, const FieldColumns& columns = {}) {
    const Result<CsvTable> csv = ParseCsv(text);
    if (!csv) return Failure{csv.error()};
    return ReadFieldTable(*csv, columns);
}

// One line of printable text (control bytes escaped), no longer than a few quoted items.
void ExpectFitForAMessage(const std::string& message) {
    // The limit counts bytes, not characters. A failure prints just the first 200 of them, because
    // a message that was not cut could carry a whole megabyte.
    EXPECT_LE(message.size(), 1500U) << message.substr(0, 200);
    for (const char c : message) {
        // Where char is signed, a UTF-8 byte such as the 0xE2 that starts "…" is negative and
        // would fail the comparison with 0x20. The cast keeps such bytes acceptable.
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << "raw byte " << int{byte} << " in: " << message.substr(0, 200);
    }
}

TEST(ValidationMessages, ItemsAreQuotedShortAndEscaped) {
    // 1 << 20 is 1,048,576 characters, far over the 1500 byte limit, so quoting the name in full
    // even once fails the test.
    const std::string long_name(1 << 20, 'c');
    // The NUL is appended as a char of its own: inside the literal it would end the string there.
    // The last byte, 0xFF, can never occur in valid UTF-8.
    const std::string odd_name = std::string("a\x1B[31mred\x07") + '\0' + "nul\xFF";
    FieldColumns by_id;
    by_id.id = odd_name + long_name;
    FieldColumns by_column;
    by_column.attributes_named = true;
    // One character longer than the real column name, so the lookup has to miss and the refusal
    // has to list the columns there are.
    by_column.attributes[Index(Attribute::Vol)] = long_name + "x";
    const std::string header = "plot," + odd_name + "," + long_name + "\n1,2,3\n";
    struct Case {
        const char* what;
        std::string message;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"id column", ReadField(header, by_id).error(), {"no id column \"a\\x1B[31mred\\x07\\x00nul\\xFFccc", "…\""}},
        {"attribute column", ReadField(header, by_column).error(),
         {"\"plot\", \"a\\x1B[31mred\\x07\\x00nul\\xFF\", \"cccc", "…\""}},
        {"columns option", ParseColumnMapping(odd_name + long_name).error(), {"\"a\\x1B[31mred", "…\""}},
        {"results header", ReadResultsTable(odd_name + long_name + "\r\n").error(), {"\"a\\x1B[31mred", "…\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFitForAMessage(c.message);
        // The parts are looked for separately because the cut falls between them. The part "…"
        // with a closing quote shows that the cut mark stands inside the quoted item.
        for (const std::string& part : c.parts) EXPECT_NE(c.message.find(part), std::string::npos) << c.message;
    }
}

TEST(ValidationMessages, CellsThatAreNotNumbersAreCountedAndTheFirstFewNamed) {
    const Result<FieldTable> field =
        ReadField("plot,Vol,HGM\n1,abc,17\n2,n/a,18\n3,,19\n4,12 m3,20\n5,\"\x01\",21\n6,150,22\n");
    ASSERT_TRUE(field.ok()) << field.error();
    const Result<ResultsTable> results = ReadResultsTable(
        "Plot_ID, X, Y, Vol, G, N, HGM, DGM\n1,0,0,1,1,1,1,1,\n2,0,0,1,1,1,1,1,\n6,0,0,1,1,1,1,1,\n");
    ASSERT_TRUE(results.ok()) << results.error();
    const auto notes = ValidationNotes(*field, *results, CompareWithField(*field, *results));
    // Matching notes are joined into one string, so a second one, say for HGM, would break the
    // equality below.
    std::string vol_note;
    for (const std::string& note : notes) {
        ExpectFitForAMessage(note);
        if (note.find("not a number") != std::string::npos) vol_note += note;
    }
    EXPECT_EQ(vol_note,
              "Vol: 4 field cells are not a number and left out as without a field value (line 2 \"abc\", "
              "line 3 \"n/a\", line 5 \"12 m3\", …).");
}

TEST(ValidationMessages, NumbersThatAreNotFiniteAreRefusedNamingTheCell) {
    struct Case {
        std::string cell;
        std::string named;
    };
    // 1e999 is written like an ordinary number but exceeds the largest double, about 1.8e308, so
    // it has to be refused along with the spelled-out infinities and NaN.
    for (const Case& c : {Case{"inf", "\"inf\""}, Case{"-Infinity", "\"-Infinity\""}, Case{"NaN", "\"NaN\""},
                          Case{"1e999", "\"1e999\""}}) {
        SCOPED_TRACE(c.cell);
        const Result<FieldTable> field = ReadField("plot,Vol\n1,100\n2, " + c.cell + " \n");
        ASSERT_FALSE(field.ok());
        EXPECT_EQ(field.error(), "Line 3, column \"Vol\": " + c.named +
                                     " is not a finite number; give a number or leave the cell blank.");
        const Result<ResultsTable> results = ReadResultsTable("Plot_ID, X, Y, Vol, G, N, HGM, DGM\n"
                                                              "1,0,0,1,1,1,1,1,\n"
                                                              "2,0,0,1,1,1," + c.cell + ",1,\n");
        ASSERT_FALSE(results.ok());
        EXPECT_EQ(results.error(), "Line 3, field HGM: " + c.named + " is not a finite number.");
    }
}

TEST(ValidationMessages, HugeFiguresHaveAtMost15SignificantDigits) {
    std::array<AttributeAccuracy, kAttributeCount> accuracy;
    AttributeAccuracy& vol = accuracy[Index(Attribute::Vol)];
    vol.measured = true;
    // Squaring a difference near 1e308 overflows a double, so these pairs also take the
    // computation to its limits.
    vol.pairs = {{1, 1e308, 0.0, std::nullopt}, {2, 2e307, 1.5, std::nullopt}, {3, 123456789012345678.0, 2, {}}};
    ComputeFigures(vol);
    // Set after ComputeFigures, which could otherwise overwrite them. Rounded to 15 digits,
    // -123456789012345678 becomes -123456789012346 followed by three zeros.
    vol.observed_mean = 1e308;
    vol.bias = -123456789012345678.0;
    const std::string table = AccuracyTableText(accuracy);
    std::size_t start = 0;
    // The condition assigns end before the body reads it, and start then moves past the line
    // break. The width is that of one table line in bytes.
    for (std::size_t end; (end = table.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 150U) << table.substr(start, end - start);
    }
    EXPECT_NE(table.find("1e+308"), std::string::npos) << table;
    EXPECT_NE(table.find("-123456789012346000"), std::string::npos) << table;
    EXPECT_NE(AccuracyCsv(accuracy).find(",1e+308,"), std::string::npos) << AccuracyCsv(accuracy);
}

}  // namespace
}  // namespace kuvo3::validation
