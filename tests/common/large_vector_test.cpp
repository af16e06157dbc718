#include "common/large_vector.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kuvo3 {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(IsLargeBlock, OnlyBlocksOfAboutWholeHugePages) {
    const struct {
        std::size_t bytes;
        bool large;
    } cases[] = {
        {0, false},
        {kMiB - 1, false},              // small: the ordinary heap
        {kMiB, false},                  // half a huge page would lie unused
        {2'000'000, true},              // a column of 250,000 doubles: 5 % over
        {2 * kMiB, true},
        {2 * kMiB + 1, false},          // a whole huge page for one byte
        {4 * kMiB - 2 * kMiB / 9, true},
        {SIZE_MAX, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLargeBlock(c.bytes), c.large) << c.bytes;
}

// A large array is aligned to a huge page, holds what is written anywhere in it, and
// keeps its values when it grows into another block, large or not.
TEST(LargeVector, LargeBlocksHoldTheirValuesThroughGrowth) {
    LargeVector<double> column;
    column.reserve(250'000);
    ASSERT_TRUE(IsLargeBlock(column.capacity() * sizeof(double)));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(column.data()) % (2 * kMiB), 0U);
    for (std::size_t i = 0; i < 250'000; ++i) column.push_back(static_cast<double>(i) * 0.5);
    column.push_back(-1.0);  // into a block of twice the size
    column.shrink_to_fit();  // and into an ordinary one, one element over a whole huge page
    ASSERT_EQ(column.size(), 250'001U);
    for (std::size_t i = 0; i < 250'000; ++i) ASSERT_EQ(column[i], static_cast<double>(i) * 0.5) << i;
    EXPECT_EQ(column.back(), -1.0);
}

}  // namespace
}  // namespace kuvo3
