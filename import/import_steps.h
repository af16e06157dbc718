#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "import/map_transform.h"
#include "import/plot_table.h"
#include "import/pulse_assembly.h"

namespace kuvo3::import {

// Told the share of the work done so far, 0 to 1.
using ProgressSink = std::function<void(double)>;

// The memory an import of points may hold, in MB, unless told otherwise; what it cannot
// hold goes to a scratch file under the root.
inline constexpr std::size_t kDefaultImportMemoryMb = 1024;
// The least budget taken: below it the scratch file would be written in slivers.
inline constexpr std::size_t kLeastImportMemoryMb = 16;
std::size_t MemoryBudgetBytes(std::size_t memory_mb);

// The points command: LAS/LAZ files into the tiles under `root`.
struct PointsRequest {
    std::filesystem::path root;
    MapTransform transform = MapTransform::Shift(0, 0);
    std::optional<double> sensor_height;  // default: the highest point + 1000 m
    std::vector<std::filesystem::path> files;
    std::size_t memory_mb = kDefaultImportMemoryMb;  // what the import holds at most, roughly
    IncompletePulses incomplete = IncompletePulses::kDrop;
    // No shift was given and the root records no transform (or, for a reprojection, not
    // this one): when the files lie outside the tile grid once transformed, the shift that
    // brings them in is added to `transform`.
    bool choose_shift = false;
};

struct PointsSummary {
    std::uint64_t points_read = 0;
    std::uint64_t pulses_written = 0;
    PulseDrops drops;
    std::size_t tiles = 0;
    double sensor_height = 0;
    double covered_m2 = 0;  // area of the 10 m cells holding a first echo
    std::optional<MapTransform> chosen_shift;  // the shift chosen (see choose_shift)
    double pulses_per_m2() const { return covered_m2 > 0 ? static_cast<double>(pulses_written) / covered_m2 : 0.0; }
};

// When more than 5 % of the pulses met were dropped for a missing first or last return,
// the line that says so and names --incomplete keep.
std::optional<std::string> IncompleteDropNote(const PointsSummary& summary);

// The nominal sensor lies this far above the highest point unless a height is given.
inline constexpr double kSensorClearance = 1000.0;

Result<PointsSummary> ImportPoints(const PointsRequest& request, const ProgressSink& progress);

// The dtm command: a raster, or the ground points of LAS/LAZ files, into a terrain model.
struct DtmRequest {
    std::filesystem::path root;
    MapTransform transform = MapTransform::Shift(0, 0);
    std::filesystem::path out;              // the header, relative to the root
    std::optional<double> cell;             // default 1 m for ground points, the raster's own
    std::optional<std::filesystem::path> raster;
    std::vector<std::filesystem::path> ground_files;
    bool choose_shift = false;  // as for points, for ground points (not a raster)
};

struct DtmSummary {
    std::filesystem::path header;
    std::int32_t ncols = 0;
    std::int32_t nrows = 0;
    double cell = 0;
    std::uint64_t ground_points = 0;
    std::size_t cells_observed = 0;
    std::size_t cells_filled = 0;
    std::optional<MapTransform> chosen_shift;
};

// Ground-point grids reach this far beyond the 100 m tiles that hold the points.
inline constexpr double kGroundMarginCells = 1;

Result<DtmSummary> ImportDtm(const DtmRequest& request, const ProgressSink& progress);

// The plots command: a CSV plot table into the plot location file.
struct PlotsRequest {
    std::filesystem::path root;
    MapTransform transform = MapTransform::Shift(0, 0);
    PlotColumns columns;
    std::filesystem::path table;
    bool choose_shift = false;  // as for points, for the plots' extent
};

struct PlotsSummary {
    std::filesystem::path written;
    std::size_t plots = 0;
    std::optional<MapTransform> chosen_shift;
};

Result<PlotsSummary> ImportPlots(const PlotsRequest& request);

}  // namespace kuvo3::import
