/*
 * Checks that a plan gives each tile one index, whether asked for by path or by key, and that its
 * schedule lists one tile use and one circle centre per job and tile.
 */
#include "engine/circle_plan.h"

#include <gtest/gtest.h>

#include "common/system_paths.h"

namespace kuvo3 {
namespace {

TEST(CirclePlan, ListsEachTileOnceAndSchedulesEveryJobsTilesInItsOrder) {
    const std::filesystem::path root = "/survey";
    CirclePlan plan;
    const std::size_t a = plan.TileIndex(root / "a.bin");
    const std::size_t b = plan.TileIndex(TileKey{4, 7}, root);
    EXPECT_EQ(plan.TileIndex(root / "a.bin"), a);
    EXPECT_EQ(plan.TileIndex(MapSystemPath(TileFileName(TileKey{4, 7}), root, root)), b);
    plan.Add({{10, 20}, {b, a}, 0, true});
    plan.Add({{30, 40}, {a}, 1, false});
    ASSERT_EQ(plan.tiles().size(), 2U);

    const TileSchedule schedule = ScheduleOf(plan);
    EXPECT_EQ(schedule.tiles, plan.tiles());
    // The first job uses b then a, the second a, so the uses are b, a, a. The job's centre is
    // repeated for both of its tiles, which keeps uses and circles in step.
    EXPECT_EQ(schedule.uses, (std::vector<std::size_t>{b, a, a}));
    ASSERT_EQ(schedule.circles.size(), 3U);
    EXPECT_EQ(schedule.circles[0].x, 10);
    EXPECT_EQ(schedule.circles[1].y, 20);
    EXPECT_EQ(schedule.circles[2].x, 30);
}

}  // namespace
}  // namespace kuvo3
