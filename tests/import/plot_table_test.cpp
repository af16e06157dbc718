/*
 * Checks how a delimited text table of field plots becomes numbered plots with coordinates, and
 * how those reach the files of a survey folder. Most tests hand text straight to ReadPlotTable and
 * look at the plots or the error it returns; the last two run ImportPlots on a file in a temporary
 * folder, which adds the map transform and the writing. Errors are matched by a part of their
 * text, so rewording a message can break a test here.
 */
#include "import/plot_table.h"

#include <gtest/gtest.h>

#include <string>

#include "import/import_steps.h"
#include "support/temp_dir.h"
#include "terrain/plot_location_file.h"

namespace kuvo3::import {
namespace {

// All cases hold the same two plots, so one set of checks serves each layout; the second case also
// has its y column before x.
TEST(PlotTableTest, FindsTheColumnsByNameWhateverTheSeparator) {
    struct Case {
        const char* what;
        std::string text;
        // Empty columns leave the choice to the header's usual names. The last case asks for
        // KOEALA where the header says koeala, and its extra column x, all zeros, must lose to the
        // xk that was named.
        PlotColumns columns;
    };
    const std::vector<Case> cases = {
        {"usual names, commas, CR LF", "Plot,Name,East,North\r\n7,\"a, b\",12.25,56.75\r\n224,x,-3.5,1e3\r\n", {}},
        {"semicolons, blank line, BOM", "\xEF\xBB\xBFnr;y;x\n7;56.75;12.25\n\n224;1000;-3.5\n", {}},
        {"tabs", "id\tx\ty\n7\t12.25\t56.75\n224\t-3.5\t1000", {}},
        {"named columns", "koeala,xk,yk,x\n7,12.25,56.75,0\n224,-3.5,1000,0\n", {"KOEALA", "xk", "yk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plots = ReadPlotTable(c.text, c.columns, "plots.csv");
        ASSERT_TRUE(plots.ok()) << plots.error();
        ASSERT_EQ(plots->size(), 2U);
        EXPECT_EQ((*plots)[0].number, 7);
        // These coordinates are exact in binary, so they are compared without a tolerance.
        EXPECT_EQ((*plots)[0].x, 12.25);
        EXPECT_EQ((*plots)[0].y, 56.75);
        EXPECT_EQ((*plots)[1].number, 224);
        EXPECT_EQ((*plots)[1].x, -3.5);
        EXPECT_EQ((*plots)[1].y, 1000);
    }
}

TEST(PlotTableTest, AnyWholeNumberFromOneUpIsAPlotNumber) {
    // 2147483647 is the largest 32-bit signed number; one more is refused in the next test.
    const auto plots = ReadPlotTable("id,x,y\n225,1,2\n100000,3,4\n2147483647,5,6\n", {}, "plots.csv");
    ASSERT_TRUE(plots.ok()) << plots.error();
    ASSERT_EQ(plots->size(), 3U);
    EXPECT_EQ((*plots)[1].number, 100000);
    // The output ends its lines with CR LF although the input used LF alone.
    EXPECT_EQ(PlotLocationText(*plots), "225,1,2\r\n100000,3,4\r\n2147483647,5,6\r\n");
}

TEST(PlotTableTest, RefusesTablesTheEstimationCouldNotUse) {
    struct Case {
        const char* text;
        const char* reason;
    };
    for (const Case c : {Case{"id,x,y\n0,1,2\n", "line 2: plot number 0 is not a whole number from 1 to 2147483647"},
                         Case{"id,x,y\n1,1,2\n2147483648,1,2\n", "line 3: plot number 2147483648"},
                         Case{"id,x,y\n7,1,2\n8,1,2\n\n7,3,4\n",
                              "plots.csv line 5: plot \"7\" stands on plots.csv line 2 too; two field plots cannot share an id"},
                         Case{"id,x,y\n7,1,2\n07,1,2\n",
                              "plots.csv line 3: plot number 07 stands on plots.csv line 2 too; two field plots cannot share a number"},
                         Case{"id,x,y\nPEPQ1,1,2\nPEPQ2,1,2\nPEPQ1,3,4\n",
                              "plots.csv line 4: plot \"PEPQ1\" stands on plots.csv line 2 too"},
                         Case{"id,x,y\n1.5,1,2\n", "plot number 1.5"},
                         // A long number is cut like any item a message quotes.
                         Case{"id,x,y\n1.2222222222222222222222222222222222222222222222222222222222222222222,1,2\n",
                              "plot number 1.2222222222222222222222222222222222222222222222222222222222… is not"},
                         Case{"id,x,y\n1,east,2\n", "line 2: X \"east\" is not a number"},
                         Case{"id,x,y\n1,2,\n", "line 2: Y \"\" is not a number"},
                         Case{"id,x,y\n,2,3\n", "line 2: the plot has no id"},
                         Case{"id,x,y\n1,2\n", "line 2: too few fields"},
                         Case{"id,lon,y\n1,2,3\n", "no column for X"},
                         Case{"id,x,y\n", "no plots"}, Case{"", "no header row"}}) {
        SCOPED_TRACE(c.text);
        const auto plots = ReadPlotTable(c.text, {}, "plots.csv");
        ASSERT_FALSE(plots.ok());
        EXPECT_NE(plots.error().find(c.reason), std::string::npos) << plots.error();
    }
}

// Digits serve as numbers only if they give each plot its own valid number. A1, B1 and C2 share a
// 1, so all three fall back to their order, 1, 2, 3, and C2 does not keep its 2. One id with too
// many digits sends the whole table to its order in the same way. The hyphen of K-4 is no minus
// sign.
TEST(PlotTableTest, TextIdsGetTheNumbersTheirDigitsMakeElseTheirOrder) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::int32_t> numbers;
    };
    const std::vector<Case> cases = {
        {"digits that tell them apart", "id,x,y\nPEPQ1,1,2\nPEPQ12,1,2\nplot 7b,1,2\n", {1, 12, 7}},
        {"digits shared", "id,x,y\nA1,1,2\nB1,1,2\nC2,1,2\n", {1, 2, 3}},
        {"no digits", "id,x,y\nspruce,1,2\npine,1,2\n", {1, 2}},
        {"a number among text ids", "id,x,y\n300,1,2\nK-4,1,2\n", {300, 4}},
        {"digits beyond a plot number", "id,x,y\nX99999999999,1,2\nY1,1,2\n", {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plots = ReadPlotTable(c.text, {}, "plots.csv");
        ASSERT_TRUE(plots.ok()) << plots.error();
        std::vector<std::int32_t> numbers;
        for (const auto& p : *plots) numbers.push_back(p.number);
        EXPECT_EQ(numbers, c.numbers);
    }
    // The quoted id holds a comma and doubled quotes. It has no digits, so the plots are numbered
    // by order, and the id list must quote the id again in the same way.
    const auto plots = ReadPlotTable("id,x,y\n\"a, \"\"b\"\"\",1,2\nc,3,4\n", {}, "plots.csv");
    ASSERT_TRUE(plots.ok()) << plots.error();
    EXPECT_EQ(PlotIdsText(*plots), "plot,id\r\n1,\"a, \"\"b\"\"\"\r\n2,c\r\n");
}

TEST(PlotTableTest, WritesThePlotLocationFileThatStepsTwoAndThreeRead) {
    testing::TempDir root;
    testing::WriteFile(root / "in.csv", "id,x,y\n7,12.25,56.75\n3,400.5,0.125\n");
    // The shift is added to each coordinate: 12.25 + 2514000 = 2514012.25.
    const auto summary = ImportPlots(PlotsRequest{root.path(), MapTransform::Shift(2514000, 6855000), {}, root / "in.csv"});
    ASSERT_TRUE(summary.ok()) << summary.error();
    EXPECT_EQ(summary->plots, 2U);
    // Plot 7 stays ahead of plot 3: the rows keep the table's order and are not sorted by number.
    EXPECT_EQ(testing::ReadFile(root / "data/kuvo3_alat.txt"),
              "7,2514012.25,6855056.75\r\n3,2514400.5,6855000.125\r\n");
    EXPECT_EQ(testing::ReadFile(root / "data/plot_ids.csv"), "plot,id\r\n7,7\r\n3,3\r\n");
    auto reader = PlotLocationReader::Open(root / "data/kuvo3_alat.txt");
    ASSERT_TRUE(reader.ok()) << reader.error();
    const auto first = reader->Next();
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->plot_number, 7);
    EXPECT_EQ(first->x, 2514012.25);
}

TEST(PlotTableTest, APlotOutsideTheGridIsRefusedAndNothingWritten) {
    testing::TempDir root;
    testing::WriteFile(root / "in.csv", "id,x,y\n7,12.25,56.75\n");
    // A zero shift leaves the local coordinates as they are, far outside the grid.
    const auto summary = ImportPlots(PlotsRequest{root.path(), MapTransform::Shift(0, 0), {}, root / "in.csv"});
    ASSERT_FALSE(summary.ok());
    EXPECT_NE(summary.error().find("plot 7 lies at X 12.25, Y 56.75 after"), std::string::npos) << summary.error();
    EXPECT_NE(summary.error().find("--shift 2514000,6855000"), std::string::npos) << summary.error();
    // Even the folder is absent, so the position has to be checked before anything is created.
    EXPECT_FALSE(std::filesystem::exists(root / "data"));
}

}  // namespace
}  // namespace kuvo3::import
