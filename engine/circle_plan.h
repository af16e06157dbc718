#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <vector>

#include "pulses/circle_tiles.h"
#include "pulses/tile_circles.h"

namespace kuvo3 {

// One circle to gather: its centre, the tiles it is gathered from (indices into its
// plan's tiles: the centre's tile first, then the others in tile-name order), the record
// its pulses are filed in, and whether a later job still files into that record.
struct CircleJob {
    CircleCentre centre;
    std::vector<std::size_t> tiles;
    std::size_t record = 0;
    bool record_used_later = false;
};

// The circles of a run in the order they are gathered, and the tile files they read
// (each once, first use first).
class CirclePlan {
public:
    // The index of the tile file at `path`, added when new.
    std::size_t TileIndex(const std::filesystem::path& path);
    // The index of the tile `key` under `root` (by its system path name), added when new.
    std::size_t TileIndex(TileKey key, const std::filesystem::path& root);

    void Add(CircleJob job) { jobs_.push_back(std::move(job)); }

    const std::vector<std::filesystem::path>& tiles() const { return tiles_; }
    const std::vector<CircleJob>& jobs() const { return jobs_; }

private:
    std::vector<std::filesystem::path> tiles_;
    std::map<std::filesystem::path, std::size_t> index_;
    std::vector<CircleJob> jobs_;
};

// The order in which a run will ask for tiles: uses[k] is the index into `tiles` of the
// k-th tile asked for, and circles[k] the centre of the circle that use gathers.
struct TileSchedule {
    std::vector<std::filesystem::path> tiles;
    std::vector<std::size_t> uses;
    std::vector<CircleCentre> circles;
};

// The tile uses of a plan: every job's tiles in its order, job after job.
TileSchedule ScheduleOf(const CirclePlan& plan);

}  // namespace kuvo3
