// The LAZ path on the shared sample survey file, when it and the decoder are present.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "import/laz_decoder_path.h"
#include "import/point_file.h"

namespace kuvo3::import {
namespace {

// ../shared/data/bcts_4.laz beside the checkout, or $KUVO3_SHARED_DATA/bcts_4.laz.
std::filesystem::path SampleLaz() {
    // An empty variable counts as unset, so the path never shrinks to a bare file name in the
    // current directory.
    const char* env = std::getenv("KUVO3_SHARED_DATA");
    if (env != nullptr && *env != '\0') return std::filesystem::path(env) / "bcts_4.laz";
    return std::filesystem::path(KUVO3_SOURCE_DIR) / ".." / "shared" / "data" / "bcts_4.laz";
}

// Checks the decoder against what the header says of the same file: the number of points and their
// bounds. No expected coordinates have to be kept here.
TEST(LazSampleTest, DecodesEveryPointWithinTheHeadersBounds) {
    const auto path = SampleLaz();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no sample LAZ file at " << path.string();
    if (const auto decoder = FindLazDecoder(ThisProgramsLazDecoderPlaces()); !decoder) {
        GTEST_SKIP() << decoder.error();
    }
    auto file = OpenPointFile(path);
    ASSERT_TRUE(file.ok()) << file.error();
    const LasHeader& h = file->header;
    ASSERT_TRUE(h.compressed);
    // The counters run over all the batches that ReadPoints hands out, and are checked once at the
    // end. A bad decode then gives one number for each kind of error, not a message for each
    // point.
    std::uint64_t outside = 0;
    std::uint64_t bad_numbers = 0;
    std::uint64_t firsts = 0;
    const auto read = ReadPoints(*file, [&](std::span<const LasPoint> points) {
        for (const LasPoint& p : points) {
            const double v[3] = {p.x, p.y, p.z};
            for (std::size_t i = 0; i < 3; ++i) {
                // One scale step of slack allows for rounding, since stored coordinates are whole
                // multiples of the scale. The counter counts coordinates: a point that is off in
                // X, Y and Z adds 3.
                if (v[i] < h.min[i] - h.scale[i] || v[i] > h.max[i] + h.scale[i]) ++outside;
            }
            // A number of returns of 0 is caught too, because any return number from 1 up exceeds
            // it.
            if (p.return_number < 1 || p.return_number > p.number_of_returns) ++bad_numbers;
            if (p.return_number == 1) ++firsts;
        }
        return true;
    });
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, h.point_count);
    EXPECT_EQ(outside, 0U);
    EXPECT_EQ(bad_numbers, 0U);
    // Catches return numbers that pass the range check but are wrong, such as every point read as
    // return 2 of 2.
    EXPECT_GT(firsts, h.point_count / 2);
}

}  // namespace
}  // namespace kuvo3::import
