/*
 * Checks the way from a column mapping and a CSV text to the field plots used in the comparison.
 * ParseColumnMapping says which column holds which attribute, ParseCsv splits the text, and
 * ReadFieldTable brings the two together, turning each row's id into a plot number. Problems with
 * the columns fail the whole read, whereas a bad cell or id costs just that value or row.
 */
#include "validation/field_table.h"

#include <gtest/gtest.h>

#include "validation/csv_table.h"

namespace kuvo3::validation {
namespace {

// Passes a CSV error on as the result, so a test sees a failure of either stage in the same way.
Result<FieldTable> Read(const std::string& text, const FieldColumns& columns) {
    const Result<CsvTable> csv = ParseCsv(text);
    if (!csv) return Failure{csv.error()};
    return ReadFieldTable(*csv, columns);
}

// The id column is not part of the mapping text, so it is added after parsing. Without one,
// ReadFieldTable has to find the id column itself.
FieldColumns Named(const std::string& mapping, std::optional<std::string> id = std::nullopt) {
    Result<FieldColumns> columns = ParseColumnMapping(mapping);
    EXPECT_TRUE(columns.ok()) << mapping;
    FieldColumns c = columns.ok() ? *columns : FieldColumns{};
    c.id = std::move(id);
    return c;
}

TEST(ParseColumnMapping, ReadsAnySubsetOfTheFiveAttributes) {
    // Attribute names match in any case and blanks around both parts are dropped, while a blank
    // within a column name stays. Quotes are kept as part of the name, and the empty entry after
    // the last comma is ignored.
    const Result<FieldColumns> c = ParseColumnMapping(" vol = Volume m3 ,HGM=h,dgm=\"d\" ,");
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(c->attributes[Index(Attribute::Vol)], "Volume m3");
    EXPECT_EQ(c->attributes[Index(Attribute::HGM)], "h");
    EXPECT_EQ(c->attributes[Index(Attribute::DGM)], "\"d\"");
    EXPECT_FALSE(c->attributes[Index(Attribute::G)].has_value());
    EXPECT_FALSE(c->attributes[Index(Attribute::N)].has_value());
}

TEST(ParseColumnMapping, RejectsMalformedMappingsNamingTheFault) {
    const struct {
        const char* text;
        const char* named;
    } cases[] = {
        {"Vol", "\"Vol\" is not ATTRIBUTE=COLUMN"},
        {"Height=h", "\"Height\" is not an attribute"},
        {"Vol=", "no column is named for Vol"},
        {"Vol=a,vol=b", "Vol is named twice"},
        {"", "names no attribute"},
        {" , ", "names no attribute"},
    };
    for (const auto& c : cases) {
        const Result<FieldColumns> columns = ParseColumnMapping(c.text);
        ASSERT_FALSE(columns.ok()) << c.text;
        EXPECT_NE(columns.error().find(c.named), std::string::npos) << c.text << ": " << columns.error();
    }
}

TEST(WholePlotNumber, AcceptsWholeNumbersOnly) {
    // The value decides, not the spelling: 17.0 is whole and leading zeros do not matter. 1e300 is
    // whole too, but far beyond the range of a plot number.
    EXPECT_EQ(WholePlotNumber("17"), 17);
    EXPECT_EQ(WholePlotNumber("017"), 17);
    EXPECT_EQ(WholePlotNumber(" 17.0 "), 17);
    EXPECT_EQ(WholePlotNumber("-4"), -4);
    EXPECT_EQ(WholePlotNumber("17.5"), std::nullopt);
    EXPECT_EQ(WholePlotNumber(""), std::nullopt);
    EXPECT_EQ(WholePlotNumber("A17"), std::nullopt);
    EXPECT_EQ(WholePlotNumber("1e300"), std::nullopt);
}

TEST(ReadFieldTable, AMissingOrMisnamedColumnIsNamedWithTheColumnsPresent) {
    const std::string text = "plot,vol_m3ha,hgm_m\n1,100,17\n";
    // Column names given by the user must match exactly, so HGM_M does not find hgm_m, and one
    // missing column fails the read even though Vol was found. The message lists the columns
    // present so that the user can correct the name.
    const struct {
        FieldColumns columns;
        std::vector<std::string> named;
    } cases[] = {
        {Named("Vol=volume"), {"\"volume\"", "named for Vol", "\"plot\", \"vol_m3ha\", \"hgm_m\""}},
        {Named("Vol=vol_m3ha,HGM=HGM_M"), {"\"HGM_M\"", "named for HGM", "\"hgm_m\""}},
        {Named("Vol=vol_m3ha", "plot_id"), {"id column \"plot_id\"", "\"plot\", \"vol_m3ha\", \"hgm_m\""}},
        {FieldColumns{}, {"no column named Vol, G, N, HGM or DGM", "--columns", "\"vol_m3ha\""}},
    };
    for (const auto& c : cases) {
        const Result<FieldTable> table = Read(text, c.columns);
        ASSERT_FALSE(table.ok());
        for (const std::string& part : c.named) {
            EXPECT_NE(table.error().find(part), std::string::npos) << part << " in: " << table.error();
        }
    }
}

TEST(ReadFieldTable, WithoutMappingReadsColumnsNamedAsTheAttributes) {
    // With no mapping, the header is searched for the attribute names in any case, so hgm serves
    // as HGM. The table keeps the header's own spelling, and the column named other is ignored.
    const Result<FieldTable> table = Read("id,hgm,Vol,other\n3,17.5,120,x\n", FieldColumns{});
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->id_column, "id");
    EXPECT_EQ(table->columns[Index(Attribute::Vol)], "Vol");
    EXPECT_EQ(table->columns[Index(Attribute::HGM)], "hgm");
    EXPECT_FALSE(table->columns[Index(Attribute::G)].has_value());
    ASSERT_EQ(table->plots.size(), 1u);
    EXPECT_EQ(table->plots[0].plot, 3);
    EXPECT_EQ(table->plots[0].values[Index(Attribute::Vol)], 120.0);
    EXPECT_EQ(table->plots[0].values[Index(Attribute::HGM)], 17.5);
}

TEST(ReadFieldTable, BlankAndNonNumericCellsAreMissingAndBadIdsAreCounted) {
    const std::string text =
        "\xEF\xBB\xBF\"Plot no\",\"Vol, m3/ha\",HGM\r\n"
        "\" 7 \", 150.5 ,\r\n"
        "8,NA,18\r\n"
        ",99,9\r\n"
        "9.5,99,9\r\n"
        "10\r\n";
    // Set up by hand because commas separate the entries of a mapping text and this column name
    // contains one. attributes_named must then be set here along with the names.
    const Result<FieldTable> quoted_name = Read(text, [] {
        FieldColumns c;
        c.attributes_named = true;
        c.attributes[Index(Attribute::Vol)] = "Vol, m3/ha";
        c.attributes[Index(Attribute::HGM)] = "HGM";
        c.id = "Plot no";
        return c;
    }());
    ASSERT_TRUE(quoted_name.ok()) << quoted_name.error();
    const FieldTable& t = *quoted_name;
    ASSERT_EQ(t.plots.size(), 3u);
    EXPECT_EQ(t.plots[0].plot, 7);
    EXPECT_EQ(t.plots[0].values[Index(Attribute::Vol)], 150.5);
    EXPECT_FALSE(t.plots[0].values[Index(Attribute::HGM)].has_value());
    EXPECT_EQ(t.plots[1].plot, 8);
    EXPECT_FALSE(t.plots[1].values[Index(Attribute::Vol)].has_value());
    EXPECT_EQ(t.plots[1].values[Index(Attribute::HGM)], 18.0);
    EXPECT_EQ(t.plots[2].plot, 10);  // a short row: its missing cells are blank
    EXPECT_FALSE(t.plots[2].values[Index(Attribute::Vol)].has_value());
    EXPECT_EQ(t.rows_without_plot, (std::vector<int>{4, 5}));
}

TEST(ReadFieldTable, ARepeatedPlotNumberKeepsItsLastRow) {
    const Result<FieldTable> table =
        Read("plot,Vol\n5,10\n6,20\n5,30\n5,40\n6,50\n7,60\n", FieldColumns{});
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(table->plots.size(), 3u);
    EXPECT_EQ(table->plots[0].plot, 5);
    EXPECT_EQ(table->plots[0].values[0], 40.0);
    EXPECT_EQ(table->plots[0].line, 5);
    EXPECT_EQ(table->plots[1].values[0], 50.0);
    EXPECT_EQ(table->repeated_plots, (std::vector<long long>{5, 6}));
}

TEST(ReadFieldTable, FieldPlotIdsJoinOnTheNumbersTheImportGaveThem) {
    // As the plots import numbered them: by their digits, and a numeric id as itself.
    const PlotIds ids = {{1, "PEPQ1"}, {2, "PEPQ2"}, {17, "17"}};
    // PEPQ2 comes before PEPQ1 to show that plots keep the order of their rows rather than of
    // their numbers, and the blanks around PEPQ1 must not prevent the match.
    const Result<CsvTable> csv = ParseCsv("plot,Vol\nPEPQ2,20\n PEPQ1 ,10\n17,30\n5,50\nPEPQ9,90\n");
    ASSERT_TRUE(csv.ok());
    const Result<FieldTable> table = ReadFieldTable(*csv, FieldColumns{}, ids);
    ASSERT_TRUE(table.ok()) << table.error();
    ASSERT_EQ(table->plots.size(), 4u);
    EXPECT_EQ(table->plots[0].plot, 2);
    EXPECT_EQ(table->plots[1].plot, 1);
    EXPECT_EQ(table->plots[2].plot, 17);
    EXPECT_EQ(table->plots[3].plot, 5);  // a whole number without an id of its own
    // PEPQ9 is not turned into 9 by its digits here: a textual id gets its number from the
    // import's list or the row is set aside.
    EXPECT_EQ(table->rows_without_plot, (std::vector<int>{6}));  // an id the import never saw
}

}  // namespace
}  // namespace kuvo3::validation
