// Files that lie or are broken: the import refuses them with one message naming the file
// and the cause, never crashes, never takes the header's word for memory or heights, and
// leaves the root as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "import/import_steps.h"
#include "pulses/tile_file.h"
#include "support/child_run.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

using testing::LasBytes;
using testing::LasLayout;
using testing::LasTestPoint;
using testing::TempDir;
using testing::WriteFile;

// The south-west corner of the tile grid. Points are written as offsets from it: kX0 + 10 lies in
// tile 000_000, kX0 + 110 in 001_000.
constexpr double kX0 = 2514000;
constexpr double kY0 = 6855000;

// Two pulses of two returns in tile 000_000, about 1,500 m up.
const std::vector<LasTestPoint> kPoints = {
    {kX0 + 10, kY0 + 10, 1510, 1.0, 1, 1, 2}, {kX0 + 10, kY0 + 10, 1490, 1.0, 1, 2, 2},
    {kX0 + 20, kY0 + 20, 1505, 2.0, 1, 1, 2}, {kX0 + 20, kY0 + 20, 1495, 2.0, 1, 2, 2}};

template <class T>
void Put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// An empty name gives the tile directory itself, which the last test uses to list it.
std::filesystem::path Tile(const TempDir& root, const char* name) {
    return root / (std::string("data/als2004/repros/bin/") + name);
}

// GoogleTest builds a new fixture for each test, so each starts with an empty root. The inputs
// have a directory of their own and never show up in the checks on the root.
class LyingFilesTest : public ::testing::Test {
protected:
    TempDir root;
    TempDir inputs;

    // Takes names relative to the inputs directory and keeps their order. With a shift of 0,0 the
    // points stay where they were written. Without a sensor height the import picks one itself.
    // Tests that need another shift build their own request.
    Result<PointsSummary> Import(const std::vector<std::string>& names, std::optional<double> sensor = std::nullopt) {
        PointsRequest request{root.path(), MapTransform::Shift(0, 0), sensor, {}};
        for (const auto& n : names) request.files.push_back(inputs / n);
        return ImportPoints(request, nullptr);
    }

    // Nothing was written under the root: no tile, no import.txt.
    void ExpectRootUntouched() {
        // Means something only while nothing has been imported into this root. Cases in a loop can
        // share the root because each of them is refused.
        EXPECT_FALSE(std::filesystem::exists(root / "data"));
        EXPECT_FALSE(std::filesystem::exists(root / "import.txt"));
    }
};

// All three files hold the same 4 points and differ in the count that the header claims. The
// message must give both numbers, so the true one has to come from the file's size.
TEST_F(LyingFilesTest, APointCountBeyondTheBytesIsRefusedNamingBothCounts) {
    struct Case {
        const char* what;
        int format;
        std::size_t field;  // where the count is written
        std::uint64_t count;
        const char* reason;
    };
    // Each count fails in its own way. 2^32 - 1 is the most the 32-bit field can hold. 2^62
    // records of at least 30 bytes pass 2^64, so multiplying count by record length would wrap
    // around. A count of 5 is only one record too many.
    for (const Case& c : {Case{"32-bit count of 2^32 - 1", 1, 107, 0xFFFFFFFFULL, "ends after 4 of its 4294967295"},
                          Case{"LAS 1.4 count of 2^62", 6, 247, std::uint64_t{1} << 62,
                               "ends after 4 of its 4611686018427387904"},
                          Case{"one record more", 3, 107, 5, "ends after 4 of its 5"}}) {
        SCOPED_TRACE(c.what);
        std::string bytes = LasBytes(kPoints, LasLayout{c.format});
        // The cast matters: the count is held in 64 bits, and writing all 8 bytes at 107 would
        // spill into the fields after the 32-bit count.
        if (c.field == 107) Put(bytes, 107, static_cast<std::uint32_t>(c.count));
        else Put(bytes, 247, c.count);
        WriteFile(inputs / "lying.las", bytes);
        const auto summary = Import({"lying.las"});
        ASSERT_FALSE(summary.ok());
        EXPECT_NE(summary.error().find("lying.las: the file " + std::string(c.reason) + " point records"),
                  std::string::npos)
            << summary.error();
        ExpectRootUntouched();
    }
}

TEST_F(LyingFilesTest, ALongRecordLengthTakesMemoryForItsRecordsOnly) {
    if (testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
    // One pulse whose records are 65,535 bytes long (extra bytes after the format's 28).
    WriteFile(inputs / "long.las",
              LasBytes({{kX0 + 10, kY0 + 10, 110, 1.0, 1, 1, 1}}, LasLayout{1, 65535 - 28}));
    // The child gets 256 MiB of address space. A buffer for 65,536 records of this length would
    // take about 4 GiB and fail, while one record fits easily. The limit has to be set in a child
    // because it would bind the test program itself, and the result comes back as text.
    const std::string outcome = testing::RunInChild({std::size_t{256} << 20, 0}, [&] {
        const auto summary = Import({"long.las"});
        return summary ? "pulses " + std::to_string(summary->pulses_written) : summary.error();
    });
    EXPECT_EQ(outcome, "pulses 1");
}

TEST_F(LyingFilesTest, TheNominalSensorLiesAboveTheHighestPointReadWhateverTheHeaderSays) {
    // The header's maximum Z is 0, the points lie about 1,500 m up.
    std::string bytes = LasBytes(kPoints, LasLayout{1});
    // Byte 211 is the header's maximum Z, a double.
    Put(bytes, 211, 0.0);
    WriteFile(inputs / "low.las", bytes);
    const auto summary = Import({"low.las"});
    ASSERT_TRUE(summary.ok()) << summary.error();
    // The nominal height is 1000 above the highest point read: 1510 + 1000 = 2510. Taken from the
    // header's 0 it would be 1000, below all the points.
    EXPECT_EQ(summary->sensor_height, 2510.0);
    RawPulses loaded;
    ASSERT_TRUE(LoadTile(Tile(root, "000_000.bin"), loaded).ok());
    ASSERT_EQ(loaded.size(), 2U);
    // Ranges are measured down from the sensor: 2510 - 1510 = 1000, 2510 - 1490 = 1020 and 2510 -
    // 1505 = 1005. These whole numbers are exact in a float, so equality can be asked for.
    EXPECT_EQ(loaded[0].first_range, 1000.0f);
    EXPECT_EQ(loaded[0].last_range, 1020.0f);
    EXPECT_EQ(loaded[1].first_range, 1005.0f);
}

TEST_F(LyingFilesTest, NumbersThatAreNotFiniteAreRefusedWithAMessage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // 0 can stand for "none" because the file signature is there, not a double.
        std::size_t field;  // a double in the header, or 0 for none
        double value;
        std::optional<double> sensor;
        const char* reason;
    };
    // The scale of 1e300 is finite itself, but times the largest 32-bit raw value, about 2.1e9, it
    // passes the limit of a double, about 1.8e308. A sensor height of 1000 is finite too, and is
    // refused only against the points, whose highest is 1510.
    for (const Case& c : {Case{"maximum Z NaN", 211, nan, std::nullopt, "the header's bounds are not finite numbers"},
                          Case{"minimum X -inf", 187, -inf, std::nullopt, "the header's bounds are not finite numbers"},
                          Case{"scale that overflows", 147, 1e300, std::nullopt, "Z scale or offset"},
                          Case{"sensor NaN", 0, 0, nan, "--sensor-height must be a finite number, not NaN"},
                          Case{"sensor infinite", 0, 0, inf, "--sensor-height must be a finite number, not Infinity"},
                          Case{"sensor below the points", 0, 0, 1000.0,
                               "--sensor-height 1000 does not lie above the highest point read (1510)"}}) {
        SCOPED_TRACE(c.what);
        std::string bytes = LasBytes(kPoints, LasLayout{1});
        if (c.field != 0) Put(bytes, c.field, c.value);
        WriteFile(inputs / "f.las", bytes);
        const auto summary = Import({"f.las"}, c.sensor);
        ASSERT_FALSE(summary.ok());
        EXPECT_NE(summary.error().find(c.reason), std::string::npos) << summary.error();
        ExpectRootUntouched();
    }
}

// Bounds far outside the grid end up in the refusal message, so their length there must stay
// limited. Written out in full, 1e300 alone would take 301 digits.
TEST_F(LyingFilesTest, HugeHeaderBoundsAreWrittenWithAtMost15SignificantDigits) {
    std::string bytes = LasBytes(kPoints, LasLayout{1});
    Put(bytes, 179, 1e300);   // maximum X
    Put(bytes, 187, 1e300);   // minimum X
    Put(bytes, 203, -2e20);   // minimum Y
    WriteFile(inputs / "far.las", bytes);
    const auto summary = Import({"far.las"});
    ASSERT_FALSE(summary.ok());
    // Equal minimum and maximum X come out as one number, not a range. The -2e20 keeps its zeros
    // while 1e300 gets an exponent. The maximum Y, left as it was, has two decimals.
    EXPECT_NE(summary.error().find("far.las lies at X 1e+300, Y -200000000000000000000 to 6855020.00"),
              std::string::npos)
        << summary.error();
    EXPECT_LT(summary.error().size(), 400U) << summary.error();
    ExpectRootUntouched();
}

TEST_F(LyingFilesTest, TheSameFileOrTheSameBytesTwiceAreRefused) {
    const std::string bytes = LasBytes(kPoints, LasLayout{1});
    WriteFile(inputs / "a.las", bytes);
    WriteFile(inputs / "copy.las", bytes);
    // A hard link is a second name for the same file, so comparing path names can't find it. Its
    // bytes are equal as well, so the check for the same file has to come before the one for the
    // same bytes to give the message expected below.
    std::filesystem::create_hard_link(inputs / "a.las", inputs / "link.las");
    std::string other = bytes;
    // The header is 227 bytes long, and a record begins with X and Y of 4 bytes each, so Z is at
    // 227 + 8. With the size unchanged, only the contents can tell this file from a.las.
    Put(other, 227 + 8, std::int32_t{150000});  // another Z in the first record: the same size, other bytes
    WriteFile(inputs / "other.las", other);
    struct Case {
        std::vector<std::string> files;
        const char* reason;
    };
    // In the second case other.las stands between the two equal files, so comparing neighbours
    // alone would miss the pair.
    for (const Case& c : {Case{{"a.las", "a.las"}, "a.las is given twice"},
                          Case{{"a.las", "other.las", "copy.las"}, "copy.las holds the same bytes as"},
                          Case{{"a.las", "link.las"}, "link.las is the same file as"}}) {
        SCOPED_TRACE(c.reason);
        const auto summary = Import(c.files);
        ASSERT_FALSE(summary.ok());
        EXPECT_NE(summary.error().find(c.reason), std::string::npos) << summary.error();
        ExpectRootUntouched();
    }
    // Files of the same size with different bytes are accepted, 4 + 4 = 8 points. This comes last
    // because it writes into the root, and ExpectRootUntouched would fail after it.
    const auto both = Import({"a.las", "other.las"});
    ASSERT_TRUE(both.ok()) << both.error();
    EXPECT_EQ(both->points_read, 8U);
}

TEST_F(LyingFilesTest, ARefusedImportRecordsNoShift) {
    // Only second returns: no complete pulse, so nothing is imported and nothing recorded.
    WriteFile(inputs / "halves.las", LasBytes({{10, 10, 100, 1.0, 1, 2, 2}}, LasLayout{1}));
    // The point at 10,10 lands in tile 000_000 with this shift, so the missing first return is
    // what stops the import, not its place.
    PointsRequest request{root.path(), MapTransform::Shift(kX0, kY0), std::nullopt, {inputs / "halves.las"}};
    ASSERT_FALSE(ImportPoints(request, nullptr).ok());
    ExpectRootUntouched();
    // Nor does a terrain model from too few ground points, or from one file given twice.
    for (const std::vector<std::filesystem::path>& ground :
         {std::vector<std::filesystem::path>{inputs / "halves.las"},
          std::vector<std::filesystem::path>{inputs / "halves.las", inputs / "halves.las"}}) {
        const auto dtm = ImportDtm(
            DtmRequest{root.path(), MapTransform::Shift(kX0, kY0), "g.hdr", 1.0, std::nullopt, ground}, nullptr);
        ASSERT_FALSE(dtm.ok());
        // The number of files tells which case is running. The same file given twice must be
        // refused for that, although its points are also too few.
        EXPECT_NE(dtm.error().find(ground.size() == 1 ? "too few ground points" : "halves.las is given twice"),
                  std::string::npos)
            << dtm.error();
        EXPECT_FALSE(std::filesystem::exists(root / "g.hdr"));
        EXPECT_FALSE(std::filesystem::exists(root / "import.txt"));
    }
    // So a later import with another shift is not refused for it.
    WriteFile(inputs / "whole.las", LasBytes({{10, 10, 100, 1.0, 1, 1, 1}}, LasLayout{1}));
    // 100 m further east than the refused shift. Had import.txt kept the earlier one, the two
    // would now disagree.
    request = PointsRequest{root.path(), MapTransform::Shift(kX0 + 100, kY0), std::nullopt, {inputs / "whole.las"}};
    const auto summary = ImportPoints(request, nullptr);
    ASSERT_TRUE(summary.ok()) << summary.error();
    // kX0 + 100 = 2514100. The line ends in a carriage return and a line feed.
    EXPECT_EQ(testing::ReadFile(root / "import.txt"), "shift 2514100,6855000\r\n");
}

// The first tile could be written and the second could not, so a tile replaced before all of them
// were ready would show up as a changed 000_000.bin.
TEST_F(LyingFilesTest, AWriteThatFailsLeavesEveryTileAsItWasAndNamesTheCause) {
    // Tiles 000_000 and 001_000 from an earlier import.
    WriteFile(inputs / "old.las", LasBytes({{kX0 + 10, kY0 + 10, 100, 1.0, 1, 1, 1},
                                            {kX0 + 110, kY0 + 10, 100, 2.0, 1, 1, 1}},
                                           LasLayout{1}));
    ASSERT_TRUE(Import({"old.las"}, 2000.0).ok());
    // Both tiles are read before the child starts, because the child works on the same root on
    // disk.
    const std::string old_first = testing::ReadFile(Tile(root, "000_000.bin"));
    const std::string old_second = testing::ReadFile(Tile(root, "001_000.bin"));
    // A new import of one pulse in the first tile and 100 in the second: with files limited
    // to 5,000 bytes, the second tile (10,004 bytes) cannot be written.
    std::vector<LasTestPoint> points = {{kX0 + 20, kY0 + 20, 120, 1.0, 1, 1, 1}};
    // Each point has its own time, 2.0 to 101.0, which makes 100 separate single-return pulses.
    for (int i = 0; i < 100; ++i) points.push_back({kX0 + 120, kY0 + 20, 120, 2.0 + i, 1, 1, 1});
    WriteFile(inputs / "new.las", LasBytes(points, LasLayout{1}));
    // The limit on file size holds in the child alone, so this process can still write. The child
    // passes its error message back as the text to check.
    const std::string outcome = testing::RunInChild({0, 5000}, [&] {
        const auto summary = Import({"new.las"}, 2000.0);
        return summary ? std::string("imported") : summary.error();
    });
    EXPECT_NE(outcome.find("001_000.bin"), std::string::npos) << outcome;
    // The system's text for EFBIG, the error of a write beyond the file size limit. The message
    // must carry this cause as well as the tile's name.
    EXPECT_NE(outcome.find("File too large"), std::string::npos) << outcome;
    EXPECT_EQ(testing::ReadFile(Tile(root, "000_000.bin")), old_first);
    EXPECT_EQ(testing::ReadFile(Tile(root, "001_000.bin")), old_second);
    std::size_t files = 0;
    // Counts every entry in the tile directory, so a leftover is found whatever its name.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Tile(root, ""))) ++files;
    EXPECT_EQ(files, 2U) << "a temporary file is left";
}

}  // namespace
}  // namespace kuvo3::import
