#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "import/las_header.h"
#include "import/las_point.h"
#include "import/map_transform.h"

namespace kuvo3::import {

// A LAS or LAZ file with its header read.
struct PointFile {
    std::filesystem::path path;
    LasHeader header;
    std::uint64_t size = 0;  // bytes
    // The most point records the file's bytes can hold: for LAS those after the offset to
    // the points, for LAZ those its chunks hold (unknown for chunks of varying size).
    std::optional<std::uint64_t> most_points;
    std::uint64_t least_points = 0;  // LAZ: every chunk but the last is full
    // The coordinate system the file records (see ReadLasCoordinateSystem), if any.
    std::optional<std::string> crs;
};

// Opens `path` and reads its header (of a LAZ file also the LASzip description); a failure
// names the file.
Result<PointFile> OpenPointFile(const std::filesystem::path& path);

// Refuses a file whose header gives more point records than its bytes can hold (or, for
// LAZ, fewer than its full chunks hold), naming both counts: a header that lies is never
// trusted for memory or time.
Result<bool> CheckPointCount(const PointFile& file);

// Checks that every file lands in the tile grid under `transform`, refusing the first that
// does not with the shift that would bring it in. With `choose_shift`, files that all lie
// outside the grid first make `transform` the shift that brings them in (see ShiftIntoGrid),
// which is returned.
Result<std::optional<MapTransform>> PlaceInGrid(std::span<const PointFile> files, MapTransform& transform,
                                                bool choose_shift);

// The map coordinates of `points` under `transform`, into `x` and `y`.
void MapCoordinates(std::span<const LasPoint> points, const MapTransform& transform, std::vector<double>& x,
                    std::vector<double>& y);

// How many points to make room for before reading `file`: its header's count, bounded by
// what its bytes can hold.
std::size_t ExpectedPoints(const PointFile& file);

// The LAZ decoder script this program runs (see FindLazDecoder in laz_decoder_path.h);
// when none is there, the source tree's (or $KUVO3_LAZCAT's) for messages.
std::filesystem::path LazDecoderScript();

// Hands every point of `file`, in file order, to `sink` in batches. LAS records are read
// from the file; LAZ records come decompressed from the decoder script (run by node)
// through a pipe, and both go through the same record parser. Returns the number of
// points read; a failure (short file, decoder missing or stopped) names the file and the
// cause in one line. A LAZ file whose decoded records disagree with its header (fewer or
// more records, or a point outside the header's bounds by more than kLazBoundsTolerance
// or two scale steps) is refused as corrupt. `sink` returns false to stop the read early;
// the count read so far is then returned.
inline constexpr double kLazBoundsTolerance = 0.01;
using PointBatchSink = std::function<bool(std::span<const LasPoint>)>;
Result<std::uint64_t> ReadPoints(const PointFile& file, const PointBatchSink& sink);

}  // namespace kuvo3::import
