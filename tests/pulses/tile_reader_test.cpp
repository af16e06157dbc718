#include "pulses/tile_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/system_paths.h"
#include "support/random_tile.h"
#include "support/temp_dir.h"
#include "support/tile_writer.h"

namespace kuvo3 {
namespace {

using testing::TempDir;

// A tile shortened by another program after its length was checked and before its
// records are read: the reader meets the end early.
TEST(ReadTileRecords, ATileShortenedWhileItIsReadIsTooShortAndNeverCrashes) {
    TempDir dir;
    const auto path = dir / "tile.bin";
    constexpr std::size_t kBlock = kTileBlockRecords;
    const std::size_t count = 6 * kBlock + 17;  // six whole blocks and a part
    const struct {
        std::uintmax_t cut_to;      // length after the cut
        std::size_t records_seen;   // whole blocks read before the end
    } cases[] = {{4, 0}, {4 + 100 * 123 + 17, 0}, {4 + 100 * (5 * kBlock + 300), 5 * kBlock}};
    std::vector<unsigned char> buffer;
    for (const auto& c : cases) {
        testing::WriteFile(path, testing::TileBytes(testing::RandomPulses(count, 2514000, 6855000, 3)));
        std::size_t records_seen = 0;
        const TileRecordSink sink{[&](std::int32_t) { std::filesystem::resize_file(path, c.cut_to); },
                                  [&](const unsigned char*, std::size_t n) { records_seen += n; }};
        const auto read = ReadTileRecords(path, buffer, sink);
        ASSERT_FALSE(read.ok()) << c.cut_to;
        // Only blocks that were read in full reach the sink.
        EXPECT_EQ(records_seen, c.records_seen) << c.cut_to;
        EXPECT_EQ(read.error(), "The pulse tile " + DisplayPath(path) + " is too short: it holds " +
                                    std::to_string(c.cut_to) + " bytes, its count of " + std::to_string(count) +
                                    " pulses needs " + std::to_string(4 + 100 * count) + ".")
            << c.cut_to;
    }
}

TEST(ReadTileRecords, ATileThatGrowsWhileItIsReadGivesItsCountedRecords) {
    TempDir dir;
    const auto path = dir / "tile.bin";
    testing::WriteFile(path, testing::TileBytes(testing::RandomPulses(3, 2514000, 6855000, 3)));
    std::vector<unsigned char> buffer;
    std::size_t records_seen = 0;
    const TileRecordSink sink{[&](std::int32_t) { std::filesystem::resize_file(path, 4 + 100 * 10); },
                              [&](const unsigned char*, std::size_t n) { records_seen += n; }};
    const auto read = ReadTileRecords(path, buffer, sink);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, 3);
    EXPECT_EQ(records_seen, 3U);
}

}  // namespace
}  // namespace kuvo3
