/*
 * Numbers tile files in the order they are first named, and flattens a plan's jobs into one list
 * of tile uses.
 */
#include "engine/circle_plan.h"

#include "common/system_paths.h"

namespace kuvo3 {

std::size_t CirclePlan::TileIndex(const std::filesystem::path& path) {
    // The size before the append is the index a new path will get; a known path keeps its old one.
    const auto [at, added] = index_.try_emplace(path, tiles_.size());
    if (added) tiles_.push_back(path);
    return at->second;
}

std::size_t CirclePlan::TileIndex(TileKey key, const std::filesystem::path& root) {
    return TileIndex(MapSystemPath(TileFileName(key), root, root));
}

TileSchedule ScheduleOf(const CirclePlan& plan) {
    TileSchedule schedule;
    schedule.tiles = plan.tiles();
    for (const CircleJob& job : plan.jobs()) {
        for (const std::size_t tile : job.tiles) {
            // Both lists grow together so that index k means the same use in each: jobs with tiles
            // {0, 1} and {1} give uses 0, 1, 1.
            schedule.uses.push_back(tile);
            schedule.circles.push_back(job.centre);
        }
    }
    return schedule;
}

}  // namespace kuvo3
