/*
 * Checks the reading of LAS files from the bytes up: ParseLasHeader on a header in memory,
 * ParseLasPoint on single records with the layout that header gives, then OpenPointFile and
 * ReadPoints on files on disk. The bytes come from LasBytes, and the broken cases change a few of
 * them or cut the end. A bad header fails when parsed, while missing records or a missing LAZ
 * decoder show only in ReadPoints.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/las_header.h"
#include "import/las_point.h"
#include "import/point_file.h"
#include "support/las_writer.h"
#include "support/temp_dir.h"

namespace kuvo3::import {
namespace {

using testing::LasBytes;
using testing::LasLayout;
using testing::LasTestPoint;

// Each row is x, y, height, GPS time, source, return number, number of returns and class. The
// times are exact in binary, so they can be compared for equality; 65535 is the largest 16-bit
// source and -3.5 tries a height below zero.
const std::vector<LasTestPoint> kPoints = {
    {2514010.25, 6855020.75, 151.37, 1000.125, 7, 1, 2, 1},
    {2514010.5, 6855020.5, 140.02, 1000.125, 7, 2, 2, 2},
    {2514099.99, 6855099.99, -3.5, 1000.25, 65535, 1, 1, 2},
};

TEST(LasHeaderTest, AcceptsFormatsWithGpsTimeAndRefusesTheOthers) {
    struct Case {
        int format;
        bool accepted;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{4, true}, Case{5, true},
                         Case{6, true}, Case{7, true}, Case{8, true}, Case{9, true}, Case{10, true}}) {
        SCOPED_TRACE(c.format);
        const auto header = ParseLasHeader(LasBytes(kPoints, LasLayout{c.format}), "f.las");
        ASSERT_EQ(header.ok(), c.accepted) << (header ? "" : header.error());
        if (!c.accepted) {
            EXPECT_NE(header.error().find("no GPS time"), std::string::npos) << header.error();
            continue;
        }
        EXPECT_EQ(header->point_format, c.format);
        EXPECT_EQ(header->point_count, 3U);
        EXPECT_FALSE(header->compressed);
        EXPECT_DOUBLE_EQ(header->max[0], 2514099.99);
        EXPECT_DOUBLE_EQ(header->min[2], -3.5);
    }
}

// Each case spoils one thing in a header that otherwise parses, at the byte offsets the LAS
// standard fixes, so the reason in the message can be matched to that one change.
TEST(LasHeaderTest, RefusesBrokenHeadersWithTheReason) {
    const std::string good = LasBytes(kPoints, LasLayout{1});
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string wrong_signature = good;
    wrong_signature[0] = 'X';
    std::string version15 = good;
    version15[25] = 5;
    std::string short_record = good;
    // Format 1 records need 28 bytes, so 27 is one too few. Offset 105 is the low byte of the
    // two-byte length.
    short_record[105] = 27;
    std::string format11 = good;
    format11[104] = 11;
    std::string zero_scale = good;
    // Eight zero bytes make the X scale the double 0.0, which would put every point at the same x.
    for (std::size_t i = 131; i < 139; ++i) zero_scale[i] = 0;
    for (const Case& c : {Case{"signature", wrong_signature, "LASF"}, Case{"version", version15, "1.5"},
                          Case{"record length", short_record, "record length 27"},
                          Case{"format", format11, "point format 11"}, Case{"scale", zero_scale, "scale"},
                          Case{"cut", good.substr(0, 200), "ends inside its header"}}) {
        SCOPED_TRACE(c.what);
        const auto header = ParseLasHeader(c.bytes, "f.las");
        ASSERT_FALSE(header.ok());
        EXPECT_NE(header.error().find(c.reason), std::string::npos) << header.error();
        EXPECT_EQ(header.error().rfind("f.las: ", 0), 0U) << header.error();
    }
}

TEST(LasHeaderTest, SeesTheCompressionBitsOfLaz) {
    std::string bytes = LasBytes(kPoints, LasLayout{3});
    // 0x83 is the compression bit 0x80 over format 3, so the parser has to report 3 and not 131.
    bytes[104] = static_cast<char>(0x83);
    const auto header = ParseLasHeader(bytes, "f.laz");
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_TRUE(header->compressed);
    EXPECT_EQ(header->point_format, 3);
}

TEST(LasPointTest, ReadsTheFieldsOfEachLayout) {
    std::vector<LasTestPoint> points = kPoints;
    points.push_back({2514050, 6855050, 200, 2000.5, 3, 9, 12, 5});  // four-bit numbers, only in formats 6-10
    for (const int format : {1, 3, 5, 6, 8, 10}) {
        SCOPED_TRACE(format);
        // The three extra bytes make the record longer than its format, so the step to the next
        // record must be record_length. With scale 0.01 and height offset 100, -3.5 is stored as
        // -10350, a negative integer.
        const LasLayout layout{format, 3, 0.01, 2514000, 6855000, 100};
        const std::string bytes = LasBytes(format >= 6 ? points : kPoints, layout);
        const auto header = ParseLasHeader(bytes, "f.las");
        ASSERT_TRUE(header.ok()) << header.error();
        const auto* records = reinterpret_cast<const unsigned char*>(bytes.data()) + header->offset_to_points;
        for (std::size_t i = 0; i < header->point_count; ++i) {
            // `points` starts with the same three rows as kPoints, so the index is right for the
            // shorter file too.
            const LasTestPoint& want = points[i];
            const LasPoint got = ParseLasPoint(records + i * header->record_length, *header);
            EXPECT_NEAR(got.x, want.x, 1e-6);
            EXPECT_NEAR(got.y, want.y, 1e-6);
            EXPECT_NEAR(got.z, want.z, 1e-6);
            EXPECT_EQ(got.gps_time, want.gps_time);
            EXPECT_EQ(got.point_source_id, want.source);
            EXPECT_EQ(got.return_number, want.return_number);
            EXPECT_EQ(got.number_of_returns, want.number_of_returns);
            EXPECT_EQ(got.classification, want.classification);
            EXPECT_EQ(got.scanner_channel, 0);
        }
    }
}

TEST(PointFileTest, ReadsEveryPointOfALasFileAndNamesAShortOne) {
    testing::TempDir dir;
    const std::string bytes = LasBytes(kPoints, LasLayout{3, 2});
    testing::WriteFile(dir / "full.las", bytes);
    // A format 3 record is 34 bytes, 36 with the two extra, so cutting 10 leaves two whole records
    // and part of the third.
    testing::WriteFile(dir / "short.las", bytes.substr(0, bytes.size() - 10));
    auto file = OpenPointFile(dir / "full.las");
    ASSERT_TRUE(file.ok()) << file.error();
    std::vector<LasPoint> seen;
    const auto read = ReadPoints(*file, [&](std::span<const LasPoint> batch) { seen.insert(seen.end(), batch.begin(), batch.end());
        return true;
    });
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, 3U);
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen[2].point_source_id, 65535);

    auto cut = OpenPointFile(dir / "short.las");
    ASSERT_TRUE(cut.ok()) << cut.error();
    const auto failed = ReadPoints(*cut, [](std::span<const LasPoint>) { return true; });
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().find("ends after 2 of its 3 point records"), std::string::npos) << failed.error();
    EXPECT_FALSE(OpenPointFile(dir / "missing.las").ok());
}

TEST(PointFileTest, ALazFileWithoutItsDecoderIsAFailureThatSaysWhatToInstall) {
    testing::TempDir dir;
    std::string bytes = LasBytes(kPoints, LasLayout{1});
    bytes[104] = static_cast<char>(0x81);
    testing::WriteFile(dir / "f.laz", bytes);
    auto file = OpenPointFile(dir / "f.laz");
    ASSERT_TRUE(file.ok()) << file.error();
    const std::string missing = (dir / "no-such-script.js").string();
    setenv("KUVO3_LAZCAT", missing.c_str(), 1);
    const auto read = ReadPoints(*file, [](std::span<const LasPoint>) { return true; });
    // Unset before the first ASSERT, which would return from the test and leave the variable set
    // for the rest of the process.
    unsetenv("KUVO3_LAZCAT");
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("f.laz"), std::string::npos) << read.error();
    // Either name will do, as the read may fail for want of node itself or of the decoder.
    EXPECT_TRUE(read.error().find("laz-perf") != std::string::npos || read.error().find("node") != std::string::npos)
        << read.error();
}

}  // namespace
}  // namespace kuvo3::import
