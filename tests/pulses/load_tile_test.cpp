/*
 * Exercises LoadTile on small files made by hand: a 4-byte count, then records of 100 bytes. The
 * tests build bytes with TileBytes, damage or extend them where needed, write them through the
 * fixture and compare the loaded pulses with the written ones. Loading adds 0.18 to both
 * elevations and leaves the other fields alone, so ExpectLoaded applies Raised to the z values and
 * asks for exact equality throughout. Bad files must give a failure that names the file.
 */
#include "pulses/tile_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/system_paths.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

using testing::TempDir;
using testing::TileBytes;
using testing::WriteFile;

// What the loader must yield for an elevation. The sum is formed in double and rounded to float
// once, so the tests can compare exactly instead of within a tolerance.
float Raised(float z) { return static_cast<float>(static_cast<double>(z) + 0.18); }

// The shift moves only x and y, so records can be told apart while their elevations and ranges
// stay equal. The coordinates carry more digits than a float holds, so a detour through float
// would show.
RawPulse SamplePulse(double shift) {
    RawPulse p;
    p.first_x = 2514350.123456789 + shift;
    p.first_y = 6855099.987654321 - shift;
    p.first_z = 0.001F;  // raised in double: 0.180999994, in single arithmetic 0.181000009
    p.first_range = 1234.5678F;
    p.last_x = 2514351.25 + shift;
    p.last_y = 6855098.75 - shift;
    p.last_z = 143.21F;
    p.last_range = -7.625F;
    return p;
}

// Fills every byte that the reader must ignore with a pattern.
void ScribbleIgnoredBytes(std::string& bytes, std::size_t records) {
    for (std::size_t i = 0; i < records; ++i) {
        const std::size_t base = kTileCountBytes + kRawPulseBytes * i;
        // The ignored bytes are those before the first echo and four bytes at offset 20 of each
        // echo. LoadTile must give the same pulses whatever they hold.
        for (std::size_t k = 0; k < kFirstEchoOffset; ++k) bytes[base + k] = static_cast<char>(0xA5 ^ k);
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[base + kFirstEchoOffset + 20 + k] = static_cast<char>(0x7F);
            bytes[base + kLastEchoOffset + 20 + k] = static_cast<char>(0xFF);
        }
    }
}

void ExpectLoaded(const RawPulse& loaded, const RawPulse& written) {
    EXPECT_EQ(loaded.first_x, written.first_x);
    EXPECT_EQ(loaded.first_y, written.first_y);
    EXPECT_EQ(loaded.first_z, Raised(written.first_z));
    EXPECT_EQ(loaded.first_range, written.first_range);
    EXPECT_EQ(loaded.last_x, written.last_x);
    EXPECT_EQ(loaded.last_y, written.last_y);
    EXPECT_EQ(loaded.last_z, Raised(written.last_z));
    EXPECT_EQ(loaded.last_range, written.last_range);
}

class LoadTileTest : public ::testing::Test {
protected:
    // The path is the same on each call, so a test that writes several tiles has to read one
    // before writing the next.
    std::filesystem::path Write(const std::string& bytes) {
        const auto path = dir_ / "003_000.bin";
        WriteFile(path, bytes);
        return path;
    }
    TempDir dir_;
};

TEST_F(LoadTileTest, AddsTheOffsetInDoubleAndKeepsEveryOtherField) {
    // The offset must be added in double and rounded once: single arithmetic differs here.
    ASSERT_NE(Raised(0.001F), 0.001F + 0.18F);

    const std::vector<RawPulse> written = {SamplePulse(0), SamplePulse(3.5), SamplePulse(-7)};
    std::string bytes = TileBytes(written);
    ScribbleIgnoredBytes(bytes, written.size());
    RawPulses pulses;
    const auto count = LoadTile(Write(bytes), pulses);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 3);
    ASSERT_EQ(pulses.size(), 3U);
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectLoaded(pulses[i], written[i]);
    }
}

TEST_F(LoadTileTest, LoadsOneRecord) {
    // The vector starts longer than the tile: LoadTile must set its size to the record count, not
    // fill the front and leave old pulses behind.
    RawPulses pulses(5);  // an earlier, larger tile
    const auto count = LoadTile(Write(TileBytes({SamplePulse(1)})), pulses);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 1);
    ASSERT_EQ(pulses.size(), 1U);
    ExpectLoaded(pulses[0], SamplePulse(1));
}

TEST_F(LoadTileTest, AnEmptyTileLoadsNoRecords) {
    RawPulses pulses(3);
    const auto count = LoadTile(Write(TileBytes({})), pulses);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 0);
    EXPECT_TRUE(pulses.empty());
}

TEST_F(LoadTileTest, IgnoresBytesAfterTheLastRecord) {
    // Two records on disk, a count of 1, and a stray tail.
    std::string bytes = TileBytes({SamplePulse(0), SamplePulse(9)}, 1) + "tail";
    // The second argument of TileBytes sets the count, and the count, not the file's length,
    // decides how many records are read.
    RawPulses pulses;
    const auto count = LoadTile(Write(bytes), pulses);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 1);
    ASSERT_EQ(pulses.size(), 1U);
    ExpectLoaded(pulses[0], SamplePulse(0));
}

TEST_F(LoadTileTest, LoadsMoreThanFiveHundredThousandRecords) {
    std::vector<RawPulse> written(500001);
    written.back() = SamplePulse(2);
    RawPulses pulses;
    const auto count = LoadTile(Write(TileBytes(written)), pulses);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(*count, 500001);
    ASSERT_EQ(pulses.size(), 500001U);
    ExpectLoaded(pulses.back(), SamplePulse(2));
    // The filler records are default pulses; ExpectLoaded still raises their elevations before
    // comparing.
    ExpectLoaded(pulses.front(), RawPulse{});
}

// The two elevations are neighbouring floats around -0.18. Adding 0.18 in double gives about
// -7.2e-9 and 7.7e-9, so the sign survives; 0.18F is itself 0.180000007, and a sum in single
// arithmetic would turn the first into exactly 0.
TEST_F(LoadTileTest, ALastEchoJustBelowMinusTheOffsetStaysBelowZero) {
    RawPulse below = SamplePulse(0);
    below.last_z = -0.180000007F;
    RawPulse above = SamplePulse(0);
    above.last_z = -0.179999992F;
    RawPulses pulses;
    ASSERT_TRUE(LoadTile(Write(TileBytes({below, above})), pulses).ok());
    ASSERT_EQ(pulses.size(), 2U);
    EXPECT_LT(pulses[0].last_z, 0.0F);
    EXPECT_GT(pulses[1].last_z, 0.0F);
}

struct BadTile {
    const char* name;
    std::string bytes;
    const char* expected_part;  // a part of the message besides the file's name
};

TEST_F(LoadTileTest, EveryBadFileIsAFailureThatNamesTheFile) {
    const std::string one = TileBytes({SamplePulse(0)});
    // The size needed is 4 + 100 * count: 204 for two records, 104 for one, and 214748364704 for
    // 2147483647, which does not fit in 32 bits. Strings with zero bytes are built with a length,
    // since a plain literal would end at the first zero.
    const BadTile cases[] = {
        {"empty file", "", "too short"},
        {"three bytes", std::string("\x01\x00\x00", 3), "too short"},
        {"negative count", TileBytes({SamplePulse(0)}, 0).replace(0, 4, "\xFF\xFF\xFF\xFF"), "negative"},
        {"one record short", TileBytes({SamplePulse(0)}, 2), "needs 204"},
        {"last record cut", one.substr(0, one.size() - 1), "needs 104"},
        {"huge count", std::string("\xFF\xFF\xFF\x7F", 4) + one.substr(4), "needs 214748364704"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write(c.bytes);
        RawPulses pulses;
        const auto count = LoadTile(path, pulses);
        ASSERT_FALSE(count.ok());
        EXPECT_NE(count.error().find(DisplayPath(path)), std::string::npos) << count.error();
        EXPECT_NE(count.error().find(c.expected_part), std::string::npos) << count.error();
    }
}

TEST_F(LoadTileTest, AMissingOrUnreadableFileIsAFailureThatNamesTheFile) {
    const auto missing = dir_ / "004_000.bin";
    const auto folder = dir_ / "005_000.bin";
    std::filesystem::create_directories(folder);
    // The folder exists under its path yet cannot be read as a file, so a check for existence
    // alone would not catch it.
    for (const auto& path : {missing, folder}) {
        RawPulses pulses;
        const auto count = LoadTile(path, pulses);
        ASSERT_FALSE(count.ok());
        EXPECT_EQ(count.error(), "Cannot read the pulse tile " + DisplayPath(path) + ".");
    }
}

TEST_F(LoadTileTest, TheShortFileMessageGivesSizesAndCount) {
    const auto path = Write(TileBytes({SamplePulse(0)}, 2));
    RawPulses pulses;
    const auto count = LoadTile(path, pulses);
    ASSERT_FALSE(count.ok());
    EXPECT_EQ(count.error(), "The pulse tile " + DisplayPath(path) +
                                 " is too short: it holds 104 bytes, its count of 2 pulses needs 204.");
}

}  // namespace
}  // namespace kuvo3
