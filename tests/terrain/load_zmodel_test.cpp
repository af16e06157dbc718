/*
 * Runs LoadZmodel, LoadZmodelWindow and ReadDtm on small header and raster files written to
 * temporary folders, then checks the outcome, the model and the recorded UI events. A header
 * supplies seven items, the last of which names a raster of single-precision values stored row by
 * row. RecordingUi stands in for the window: it answers the file dialog, can refuse a yield, and
 * keeps status texts, pointer changes, messages and yields in one ordered list. Many tests load a
 * good model first, because a failed or interrupted load must leave the caller's model as it was.
 */
#include "terrain/load_zmodel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_ui.h"
#include "support/temp_dir.h"
#include "terrain/terrain_fixtures.h"
#include "terrain/zmodel_height.h"

namespace kuvo3 {
namespace {

using testing::RasterBytes;
using testing::RecordingUi;
using testing::TempDir;
using testing::WriteFile;

// The grid value for a raster value: the sum formed in double, stored as single.
float Expected(float raw) { return static_cast<float>(static_cast<double>(raw) + 0.18); }

// Gives 1 to n in file order, so in a grid of ncols columns the raw value of cell (c, r) is r *
// ncols + c + 1. In the 3 by 2 example, cell (2, 1) holds 1 * 3 + 2 + 1 = 6. A swap of rows and
// columns therefore shows up as a wrong height.
std::vector<float> Count(int n) {
    std::vector<float> values;
    for (int i = 1; i <= n; ++i) values.push_back(static_cast<float>(i));
    return values;
}

// The number is passed as text because the expected form of zero is ".0", with no digit before the
// point.
std::string Progress(const char* number) { return std::string("Reading DEM ....please wait..") + number + " % done."; }

// GoogleTest builds a new fixture for each test, so the folder, model and recorder start empty
// there. Within one test they are shared: a second load into `model` meets the result of the
// first, and `ui` keeps adding to the same event list.
class LoadZmodelTest : public ::testing::Test {
protected:
    // Writes a header and, unless `raster` is null, its raster dem.bin beside it.
    std::filesystem::path WriteModel(const std::string& header_name, const std::string& header,
                                     const std::string* raster) {
        WriteFile(dir / header_name, header);
        // The raster name is fixed, so a header must name dem.bin to reach it. A second call with
        // a raster replaces the first one's file; tests that need two rasters at once write the
        // other under its own name.
        if (raster != nullptr) WriteFile(dir / "dem.bin", *raster);
        return dir / header_name;
    }

    TempDir dir;
    TerrainModel model;
    RecordingUi ui;
};

// Line ends and commas both separate items, so these texts must all give the same seven values. In
// the last one the line after the seventh item must be ignored.
TEST_F(LoadZmodelTest, LoadsTheThreeByTwoExampleInEveryHeaderLayout) {
    const std::string raster = RasterBytes(Count(6));
    const char* layouts[] = {
        "3\n2\n100\n200\n2\n-1\ndem.bin\n",
        "3\r\n2\r\n100\r\n200\r\n2\r\n-1\r\ndem.bin\r\n",
        "3,2,100,200,2,-1,dem.bin\r\n",
        "3,2,100,200,2,-1,dem.bin\n",
        "3,2,100,200,2,-1,dem.bin",  // no line end at all
        "3,2,100,200,2,-1,\"dem.bin\r\n",  // an unclosed quote ends at the line end
        "3,2,100,200,2,-1,\"dem.bin\"\r\nnot read\r\n",
    };
    for (const char* header : layouts) {
        SCOPED_TRACE(header);
        // A new model and recorder for each layout, so that values left by the layout before
        // cannot make a failed load look right.
        TerrainModel loaded;
        RecordingUi events;
        const auto path = WriteModel("a.hdr", header, &raster);
        ASSERT_EQ(LoadZmodel(path, dir.path(), loaded, events), StepOutcome::Completed);
        EXPECT_TRUE(events.Messages().empty());
        EXPECT_EQ(loaded.header.ncols, 3);
        EXPECT_EQ(loaded.header.nrows, 2);
        EXPECT_EQ(loaded.header.x_origin, 100);
        EXPECT_EQ(loaded.header.y_origin, 200);
        EXPECT_EQ(loaded.header.cell_size, 2);
        EXPECT_EQ(loaded.header.extra_value, -1);
        EXPECT_EQ(loaded.header.raster_path, "dem.bin");
        ASSERT_EQ(loaded.grid.ncols, 3);
        ASSERT_EQ(loaded.grid.nrows, 2);
        // The arguments of `at` are column, then row. The raster runs along the columns first: (2,
        // 0) is the third value, and (0, 1), the start of the second row, is the fourth.
        EXPECT_EQ(loaded.grid.at(0, 0), Expected(1));
        EXPECT_EQ(loaded.grid.at(1, 0), Expected(2));
        EXPECT_EQ(loaded.grid.at(2, 0), Expected(3));
        EXPECT_EQ(loaded.grid.at(0, 1), Expected(4));
        EXPECT_EQ(loaded.grid.at(2, 1), Expected(6));
    }
}

TEST_F(LoadZmodelTest, AddsTheOffsetInDoubleBeforeRoundingToSingle) {
    // 1 + 0.18 rounds differently when the sum is formed in single precision.
    ASSERT_NE(Expected(1), 1.0F + 0.18F);
    const std::string raster = RasterBytes({1, -2.5F, 1234.567F, 0});
    // Four columns and one row, so each value is a cell of row 0 and the column is its position in
    // the raster.
    const auto path = WriteModel("a.hdr", "4,1,0,0,1,0,dem.bin\n", &raster);
    ASSERT_EQ(LoadZmodel(path, dir.path(), model, ui), StepOutcome::Completed);
    EXPECT_EQ(model.grid.at(0, 0), Expected(1));
    EXPECT_EQ(model.grid.at(1, 0), Expected(-2.5F));
    EXPECT_EQ(model.grid.at(2, 0), Expected(1234.567F));
    EXPECT_EQ(model.grid.at(3, 0), Expected(0));
}

TEST_F(LoadZmodelTest, ShowsOneProgressTextPerRowBeforeTheFinalText) {
    struct Case {
        int nrows;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {1, {"100.0"}},
        {2, {".0", "100.0"}},
        {5, {".0", "25.0", "50.0", "75.0", "100.0"}},
        {4, {".0", "33.3", "66.7", "100.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nrows);
        // Two columns per row need 2 * nrows values. The last of them, equal to 2 * nrows, belongs
        // in cell (1, nrows - 1), which is checked at the end.
        const std::string raster = RasterBytes(Count(2 * c.nrows));
        const auto path = WriteModel("a.hdr", "2," + std::to_string(c.nrows) + ",0,0,1,0,dem.bin\n", &raster);
        RecordingUi events;
        TerrainModel loaded;
        ASSERT_EQ(LoadZmodel(path, dir.path(), loaded, events), StepOutcome::Completed);
        std::vector<std::string> expected;
        for (const auto& n : c.numbers) expected.push_back(Progress(n.c_str()));
        expected.push_back(" DEM read succesfully");
        // The whole list is compared, so a repeated, missing or misplaced text fails as well as a
        // wrong number.
        EXPECT_EQ(events.Statuses(), expected);
        EXPECT_EQ(loaded.grid.at(1, c.nrows - 1), Expected(static_cast<float>(2 * c.nrows)));
    }
}

// Fixes the full order of events. Each row's status is followed by a yield, and the arrow returns
// after the final status but before the last yield. A load of n rows therefore yields n + 2 times,
// here 2 + 2 = 4.
TEST_F(LoadZmodelTest, SetsPointerAndYieldsInOrder) {
    const std::string raster = RasterBytes(Count(6));
    const auto path = WriteModel("a.hdr", "3,2,100,200,2,-1,dem.bin\n", &raster);
    ASSERT_EQ(LoadZmodel(path, dir.path(), model, ui), StepOutcome::Completed);
    const std::vector<std::string> expected = {
        "pointer:Hourglass", "yield",
        "status:" + Progress(".0"), "yield",
        "status:" + Progress("100.0"), "yield",
        "status: DEM read succesfully", "pointer:Arrow", "yield",
    };
    EXPECT_EQ(ui.events, expected);
}

// Each case spoils one thing about a 3 by 2 load whose raster needs 3 * 2 * 4 = 24 bytes. A
// refused load must give one message that names the file at fault, and must leave the earlier
// model, header and grid alike, unchanged.
TEST_F(LoadZmodelTest, RejectsBadInputAndKeepsThePreviousModel) {
    struct Case {
        const char* name;
        const char* header;     // nullptr: no header file
        int raster_bytes;       // -1: no raster file
        const char* names_file; // the file the message must name
        const char* problem;    // a word the message must hold
    };
    // Two kinds of oversized number are told apart: 1e12 and 1e308 are finite and refused as too
    // large for a count, while 1e999 does not fit a double and is refused as not a number. An
    // empty string still creates an empty header file; only nullptr leaves the file out. Text
    // quoted in a message has its control characters written as \x codes and is cut with an
    // ellipsis when long.
    const Case cases[] = {
        {"missing header", nullptr, 24, "bad.hdr", "Cannot read"},
        {"empty header", "", 24, "bad.hdr", "seven items"},
        {"six items", "3,2,100,200,2,-1\n", 24, "bad.hdr", "seven items"},
        {"text for a number", "3\nabc\n100\n200\n2\n-1\ndem.bin\n", 24, "bad.hdr", "\"abc\" is not a number"},
        {"blank number", "3,,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "nrows \"\" is not a number"},
        {"fractional ncols", "2.5,2,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "ncols must be a whole number"},
        {"zero ncols", "0,2,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "ncols must be a whole number"},
        {"zero nrows", "3,0,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "nrows must be a whole number"},
        {"negative nrows", "3,-2,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "nrows must be a whole number"},
        {"huge ncols", "1e12,2,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "too large"},
        {"zero cell size", "3,2,100,200,0,-1,dem.bin\n", 24, "bad.hdr", "cell_size must be greater than 0"},
        {"negative cell size", "3,2,100,200,-2,-1,dem.bin\n", 24, "bad.hdr", "cell_size must be greater than 0"},
        {"infinite cell size", "3,2,100,200,1e999,-1,dem.bin\n", 24, "bad.hdr", "not a number"},
        {"missing raster", "3,2,100,200,2,-1,dem.bin\n", -1, "dem.bin", "does not exist"},
        {"short raster", "3,2,100,200,2,-1,dem.bin\n", 23, "dem.bin", "fewer than the 24 bytes"},
        {"empty raster", "3,2,100,200,2,-1,dem.bin\n", 0, "dem.bin", "fewer than the 24 bytes"},
        // A CR on its own ends no line: the raster path holds it.
        {"lone CR", "3\r2\r100\r200\r2\r-1\rdem.bin\r", 24, "bad.hdr", "\"3\\x0D2\\x0D100\\x0D200\\x0D2\\x0D-1\\x0Ddem.bin\\x0D\" is not"},
        {"control characters quoted", "3,\x1b[2J,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "\"\\x1B[2J\" is not a number"},
        {"long item cut", "3,22222222222222222222222222222222222222222222222222222222222222222222222x,1,1,1,1,d\n", 24,
         "bad.hdr", "\"222222222222222222222222222222222222222222222222222222222222\xE2\x80\xA6\" is not"},
        {"huge number", "1e308,2,100,200,2,-1,dem.bin\n", 24, "bad.hdr", "ncols 1e+308 is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        // The model of an earlier load, which must survive the failed one.
        TerrainModel before;
        {
            // The good files lie in their own subfolder, so the bad header and its dem.bin cannot
            // be mistaken for them. The header names its raster relative to that subfolder.
            WriteFile(folder / "good" / "good.bin", RasterBytes({7, 8}));
            WriteFile(folder / "good" / "good.hdr", "1,2,5,6,3,4,good.bin\n");
            RecordingUi first;
            ASSERT_EQ(LoadZmodel(folder / "good" / "good.hdr", folder.path(), before, first), StepOutcome::Completed);
        }
        // The load works on a copy, so `before` stays available for comparison whatever the load
        // does to `current`.
        TerrainModel current = before;
        if (c.header != nullptr) WriteFile(folder / "bad.hdr", c.header);
        // 23 bytes is one short of the 24 needed, which tests the limit itself. The content plays
        // no part, since a case with enough bytes fails because of its header.
        if (c.raster_bytes >= 0) WriteFile(folder / "dem.bin", std::string(static_cast<std::size_t>(c.raster_bytes), '\0'));

        RecordingUi events;
        EXPECT_EQ(LoadZmodel(folder / "bad.hdr", folder.path(), current, events), StepOutcome::Failed);
        // One event in total means that the header and the raster's size are checked before the
        // hourglass is set and before the first yield.
        ASSERT_EQ(events.events.size(), 1U) << "only the message, no progress, pointer or yield";
        ASSERT_EQ(events.Messages().size(), 1U);
        const std::string message = events.Messages()[0];
        // The message quotes the bad item, so a carriage return inside it, as in the lone CR case,
        // would break the line if it were not escaped.
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << "one line";
        EXPECT_NE(message.find(c.names_file), std::string::npos) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;

        EXPECT_EQ(current.header.ncols, before.header.ncols);
        EXPECT_EQ(current.header.nrows, before.header.nrows);
        EXPECT_EQ(current.header.x_origin, 5);
        EXPECT_EQ(current.header.cell_size, 3);
        EXPECT_EQ(current.header.extra_value, 4);
        EXPECT_EQ(current.header.raster_path, "good.bin");
        EXPECT_EQ(current.grid.ncols, 1);
        EXPECT_EQ(current.grid.nrows, 2);
        // The cells are compared as a whole: the right grid size alone would not show that some
        // rows had already been overwritten.
        EXPECT_EQ(current.grid.cells, before.grid.cells);

        // Reading never creates a file.
        EXPECT_EQ(std::filesystem::exists(folder / "bad.hdr"), c.header != nullptr);
        // A case without a raster must still have none afterwards, which would fail if the load
        // opened the file in a mode that creates it.
        EXPECT_EQ(std::filesystem::exists(folder / "dem.bin"), c.raster_bytes >= 0);
    }
}

// The raster holds 8 values, 32 bytes, for a grid that needs 24. Too many bytes are accepted
// without a message; only too few are an error.
TEST_F(LoadZmodelTest, IgnoresBytesBeyondTheGrid) {
    std::vector<float> values = Count(6);
    values.push_back(99);
    values.push_back(98);
    const std::string raster = RasterBytes(values);
    const auto path = WriteModel("a.hdr", "3,2,100,200,2,-1,dem.bin\n", &raster);
    ASSERT_EQ(LoadZmodel(path, dir.path(), model, ui), StepOutcome::Completed);
    EXPECT_TRUE(ui.Messages().empty());
    // The grid is sized by the header, not by the raster, so the values 99 and 98 must not become
    // cells.
    ASSERT_EQ(model.grid.cells.size(), 6U);
    EXPECT_EQ(model.grid.at(2, 1), Expected(6));
}

TEST_F(LoadZmodelTest, KeepsTheFirstEightyCharactersOfTheRasterPath) {
    const std::string kept = std::string(76, 'r') + ".bin";  // 80 characters
    ASSERT_EQ(kept.size(), 80U);
    const std::string raster = RasterBytes({5, 6});
    // The raster exists only under the 80-character name. The load can complete only if the cut
    // falls exactly there: one character more or less would name a file that does not exist.
    WriteFile(dir / kept, raster);
    // The five extra characters follow the kept name directly. The raster argument is null because
    // the file has already been written under its own name.
    const auto path = WriteModel("a.hdr", "2,1,0,0,1,0," + kept + "xyzzy\n", nullptr);
    ASSERT_EQ(LoadZmodel(path, dir.path(), model, ui), StepOutcome::Completed) << ::testing::PrintToString(ui.events);
    EXPECT_EQ(model.header.raster_path, kept);
    EXPECT_EQ(model.grid.at(1, 0), Expected(6));
}

TEST_F(LoadZmodelTest, DropsBlanksLeftAtTheEndOfTheCutPath) {
    // The first 80 characters end in blanks; the rest of the item is cut away.
    const std::string item = "dem.bin" + std::string(80, ' ') + "tail.bin";
    const std::string raster = RasterBytes({5, 6});
    // "dem.bin" takes 7 of the 80 characters, so 73 blanks remain after the cut. They must be
    // removed after cutting, not only before, or the path would not match the file.
    const auto path = WriteModel("a.hdr", "2,1,0,0,1,0," + item + "\n", &raster);
    ASSERT_EQ(LoadZmodel(path, dir.path(), model, ui), StepOutcome::Completed) << ::testing::PrintToString(ui.events);
    EXPECT_EQ(model.header.raster_path, "dem.bin");
}

// Inside quotes a comma belongs to the item. Without that rule the path would end at "sub\a" and
// the raster would not be found.
TEST_F(LoadZmodelTest, ReadsAQuotedRasterPathWithAComma) {
    WriteFile(dir / "sub" / "a,b.bin", RasterBytes({5, 6}));
    const auto path = WriteModel("a.hdr", "2,1,0,0,1,0,\"sub\\a,b.bin\"\n", nullptr);
    ASSERT_EQ(LoadZmodel(path, dir.path(), model, ui), StepOutcome::Completed) << ::testing::PrintToString(ui.events);
    // The header keeps the path as written, backslash included, without the quotes. Finding the
    // file must still treat the backslash as a folder separator.
    EXPECT_EQ(model.header.raster_path, "sub\\a,b.bin");
    EXPECT_EQ(model.grid.at(0, 0), Expected(5));
}

// The second argument of LoadZmodel takes the place of the drive root. A bare name is found beside
// the header, while "C:\terrain\far.bin" and "\terrain\far.bin" both lead to terrain/far.bin under
// that root. A full path to the same file must work too.
TEST_F(LoadZmodelTest, ResolvesTheRasterPathAgainstHeaderFolderOrRoot) {
    TempDir root;
    WriteFile(root / "headers" / "near.bin", RasterBytes({1, 2}));
    WriteFile(root / "terrain" / "far.bin", RasterBytes({3, 4}));
    WriteFile(root / "headers" / "near.hdr", "2,1,0,0,1,0,near.bin\n");
    WriteFile(root / "headers" / "far.hdr", "2,1,0,0,1,0,C:\\terrain\\far.bin\n");
    WriteFile(root / "headers" / "rooted.hdr", "2,1,0,0,1,0,\\terrain\\far.bin\n");
    WriteFile(root / "headers" / "absolute.hdr", "2,1,0,0,1,0," + (root / "terrain" / "far.bin").string() + "\n");

    struct Case {
        const char* header;
        float first;
    };
    // The first cell tells which raster was read: 1 comes from near.bin and 3 from far.bin.
    for (const Case& c : {Case{"near.hdr", 1}, Case{"far.hdr", 3}, Case{"rooted.hdr", 3}, Case{"absolute.hdr", 3}}) {
        SCOPED_TRACE(c.header);
        TerrainModel loaded;
        RecordingUi events;
        ASSERT_EQ(LoadZmodel(root / "headers" / c.header, root.path(), loaded, events), StepOutcome::Completed)
            << ::testing::PrintToString(events.events);
        EXPECT_EQ(loaded.grid.at(0, 0), Expected(c.first));
    }
}

TEST_F(LoadZmodelTest, ASecondLoadReplacesGridAndHeader) {
    const std::string first = RasterBytes(Count(6));
    ASSERT_EQ(LoadZmodel(WriteModel("a.hdr", "3,2,100,200,2,-1,dem.bin\n", &first), dir.path(), model, ui),
              StepOutcome::Completed);
    WriteFile(dir / "other.bin", RasterBytes({10, 20, 30, 40, 50, 60, 70, 80}));
    // Every header item differs from the first load, and the grid changes shape from 3 by 2 to 2
    // by 4, so anything left over from the first model would be seen.
    WriteFile(dir / "b.hdr", "2,4,-5,7,0.5,3,other.bin\n");
    ASSERT_EQ(LoadZmodel(dir / "b.hdr", dir.path(), model, ui), StepOutcome::Completed);
    EXPECT_EQ(model.header.ncols, 2);
    EXPECT_EQ(model.header.nrows, 4);
    EXPECT_EQ(model.header.x_origin, -5);
    EXPECT_EQ(model.header.y_origin, 7);
    EXPECT_EQ(model.header.cell_size, 0.5);
    EXPECT_EQ(model.header.extra_value, 3);
    EXPECT_EQ(model.header.raster_path, "other.bin");
    ASSERT_EQ(model.grid.ncols, 2);
    ASSERT_EQ(model.grid.nrows, 4);
    ASSERT_EQ(model.grid.cells.size(), 8U);
    EXPECT_EQ(model.grid.at(0, 0), Expected(10));
    // Cell (1, 3) is at index 3 * 2 + 1 = 7, the eighth value, 80. With the old width of 3 the
    // index would be 10, beyond the 8 cells.
    EXPECT_EQ(model.grid.at(1, 3), Expected(80));
}

// A refused yield ends the load as Interrupted, which is distinct from Failed, and no message is
// shown. The old model must survive even when some rows of the new one have been read.
TEST_F(LoadZmodelTest, StopsAtAFalseYieldAndKeepsThePreviousModel) {
    const std::string old_raster = RasterBytes({7, 8});
    ASSERT_EQ(LoadZmodel(WriteModel("old.hdr", "1,2,5,6,3,4,dem.bin\n", &old_raster), dir.path(), model, ui),
              StepOutcome::Completed);
    const TerrainModel before = model;
    WriteFile(dir / "new.bin", RasterBytes(Count(15)));
    WriteFile(dir / "new.hdr", "3,5,0,0,1,0,new.bin\n");

    // Yield 1 follows the hourglass; yield 1 + k precedes the read of row k - 1.
    for (int stop : {1, 2, 4, 6}) {
        SCOPED_TRACE(stop);
        TerrainModel current = before;
        RecordingUi events;
        events.stop_at_yield = stop;
        EXPECT_EQ(LoadZmodel(dir / "new.hdr", dir.path(), current, events), StepOutcome::Interrupted);
        EXPECT_EQ(events.yields, stop) << "no yield after the refused one";
        // This also means that the pointer is not set back to the arrow after a refusal, unlike
        // after a read that fails.
        EXPECT_EQ(events.events.back(), "yield") << "nothing after the refused yield";
        EXPECT_EQ(current.header.ncols, 1);
        EXPECT_EQ(current.header.raster_path, "dem.bin");
        EXPECT_EQ(current.grid.cells, before.grid.cells);
        EXPECT_EQ(current.grid.nrows, 2);
    }
}

// Cuts the raster short while the load yields after its checks.
class TruncatingUi : public RecordingUi {
public:
    explicit TruncatingUi(std::filesystem::path raster) : raster_(std::move(raster)) {}
    bool YieldToWindow() override {
        // In the first call `yields` is still 0, because the base class does the counting, so the
        // file is cut once only. That call comes after the size check, which still saw the full
        // raster. The 4 bytes left hold one value, too few for a row of three.
        if (yields == 0) std::filesystem::resize_file(raster_, 4);
        return RecordingUi::YieldToWindow();
    }

private:
    std::filesystem::path raster_;
};

// The size check made before the load cannot catch this, so the row read itself must notice
// missing bytes. The target is the fixture's `model`, which already holds the old load, so rows
// read before the failure must not reach it.
TEST_F(LoadZmodelTest, ARasterCutShortDuringTheLoadKeepsThePreviousModel) {
    const std::string old_raster = RasterBytes({7, 8});
    ASSERT_EQ(LoadZmodel(WriteModel("old.hdr", "1,2,5,6,3,4,dem.bin\n", &old_raster), dir.path(), model, ui),
              StepOutcome::Completed);
    const TerrainModel before = model;
    WriteFile(dir / "new.bin", RasterBytes(Count(6)));
    WriteFile(dir / "new.hdr", "3,2,0,0,1,0,new.bin\n");
    TruncatingUi events(dir / "new.bin");
    EXPECT_EQ(LoadZmodel(dir / "new.hdr", dir.path(), model, events), StepOutcome::Failed);
    ASSERT_EQ(events.Messages().size(), 1U);
    EXPECT_NE(events.Messages()[0].find("new.bin"), std::string::npos) << events.Messages()[0];
    // By the time the read fails the hourglass has been set, so the failure path has to restore
    // the arrow.
    EXPECT_EQ(events.Only("pointer:").back(), "Arrow");
    EXPECT_EQ(model.header.raster_path, "dem.bin");
    EXPECT_EQ(model.grid.ncols, 1);
    EXPECT_EQ(model.grid.cells, before.grid.cells);
}

TEST_F(LoadZmodelTest, ReadDtmAsksForTheHeaderAndLoadsIt) {
    const std::string raster = RasterBytes(Count(6));
    const auto path = WriteModel("a.hdr", "3,2,100,200,2,-1,dem.bin\n", &raster);
    // The recorder's answer to the file dialog has to be queued before ReadDtm runs; with none
    // queued the dialog counts as cancelled.
    ui.chosen_files.push_back(path.string());
    ASSERT_EQ(ReadDtm(dir.path(), model, ui), StepOutcome::Completed);
    ASSERT_FALSE(ui.events.empty());
    // The dialog comes before everything else. Its event joins the title and the file filter with
    // bars.
    EXPECT_EQ(ui.events.front(), "choose:Header file for a height model|HDR files (*.hdr)|*.hdr");
    EXPECT_EQ(ui.Statuses().back(), " DEM read succesfully");
    EXPECT_EQ(ui.events.back(), "yield");
    EXPECT_EQ(model.grid.at(2, 1), Expected(6));
}

// Cancelling counts as Completed, not as Interrupted or Failed, so a caller cannot tell from the
// outcome alone that nothing was loaded.
TEST_F(LoadZmodelTest, ACancelledDialogChangesAndShowsNothing) {
    const std::string raster = RasterBytes({7, 8});
    ASSERT_EQ(LoadZmodel(WriteModel("old.hdr", "1,2,5,6,3,4,dem.bin\n", &raster), dir.path(), model, ui),
              StepOutcome::Completed);
    const TerrainModel before = model;
    RecordingUi events;  // no file chosen: the dialog is cancelled
    EXPECT_EQ(ReadDtm(dir.path(), model, events), StepOutcome::Completed);
    EXPECT_EQ(events.events, std::vector<std::string>{"choose:Header file for a height model|HDR files (*.hdr)|*.hdr"});
    EXPECT_EQ(model.header.raster_path, before.header.raster_path);
    EXPECT_EQ(model.grid.cells, before.grid.cells);
}

}  // namespace
}  // namespace kuvo3

namespace kuvo3 {
namespace {

// Loads the same files whole and through a window, then uses the whole model as the reference for
// heights inside the window.
TEST(LoadZmodelWindowTest, AWindowFindsTheWholeModelsHeightsInsideAndNothingOutside) {
    // 40 x 30 cells of 2 m from (100, 200); every cell its own value.
    TempDir dir;
    WriteFile(dir / "dem.bin", RasterBytes(Count(40 * 30)));
    WriteFile(dir / "a.hdr", "40\n30\n100\n200\n2\n-1\ndem.bin\n");
    TerrainModel whole;
    RecordingUi ui;
    ASSERT_EQ(LoadZmodel(dir / "a.hdr", dir.path(), whole, ui), StepOutcome::Completed);
    TerrainModel window;
    RecordingUi shown;
    // The window is given as lowest x, lowest y, highest x, highest y: 20 m by 15 m, or 10 by 7.5
    // cells.
    ASSERT_EQ(LoadZmodelWindow(dir / "a.hdr", dir.path(), TerrainWindow{120, 215, 140, 230}, window, shown),
              StepOutcome::Completed);
    EXPECT_TRUE(shown.Messages().empty());
    // The whole grid has 40 * 30 = 1200 cells, so the window must hold fewer than 300. That leaves
    // room for a margin of cells around the edges but not for loading everything.
    EXPECT_LT(window.grid.cells.size(), whole.grid.cells.size() / 4);
    EXPECT_EQ(window.header.ncols, 40);  // the header is the whole model's
    // Every point of the window, edges and half-way marks included: the same cell's height.
    const ZmodelInnerBox box = InnerBoxOf(window);
    // The step of 0.5 is exact in binary, so the loops reach 140 and 230 themselves. In cells of 2
    // m it also lands on ties: x = 121 is (121 - 100) / 2 = 10.5 cells from the origin, where both
    // models must choose the same neighbour.
    for (double x = 120; x <= 140; x += 0.5) {
        for (double y = 215; y <= 230; y += 0.5) {
            double expected = 0;
            double got = 0;
            ASSERT_TRUE(ZmodelCellHeight(whole, x, y, expected));
            // The box is worked out once for the window and reused for each point. Its answer must
            // agree with the height lookup that follows, or a caller relying on the box would skip
            // points that do have a height.
            ASSERT_TRUE(ZmodelCellHolds(window, box, x, y)) << x << "," << y;
            ASSERT_TRUE(ZmodelCellHeight(window, x, y, got)) << x << "," << y;
            EXPECT_EQ(got, expected) << x << "," << y;
        }
    }
    // Far outside the window but inside the grid: not held (the box too says so).
    EXPECT_FALSE(ZmodelCellHolds(window, box, 102, 202));
    double unused = 0;
    // The point is 37.5 columns and 27.5 rows from the origin, within the 40 by 30 grid whichever
    // way the halves round. Only the window's limits can make the lookup fail.
    EXPECT_FALSE(ZmodelCellHeight(window, 175, 255, unused));
    // The status texts count the window's rows and end as the whole load's do.
    ASSERT_FALSE(shown.Statuses().empty());
    EXPECT_EQ(shown.Statuses().front(), Progress(".0"));
    EXPECT_EQ(shown.Statuses().back(), " DEM read succesfully");
    // A window beside the grid: a model all of whose points lie outside.
    TerrainModel beside;
    ASSERT_EQ(LoadZmodelWindow(dir / "a.hdr", dir.path(), TerrainWindow{1000, 1000, 1100, 1100}, beside, shown),
              StepOutcome::Completed);
    // The model counts as loaded although it covers none of the requested area, so "no model" and
    // "no height here" remain separate answers.
    EXPECT_TRUE(beside.loaded());
    EXPECT_FALSE(ZmodelCellHeight(beside, 1050, 1050, unused));
}

}  // namespace
}  // namespace kuvo3
