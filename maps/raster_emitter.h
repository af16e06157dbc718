#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/result.h"
#include "maps/gdal_raster.h"
#include "maps/map_frame.h"
#include "maps/map_grid.h"
#include "maps/map_layers.h"
#include "maps/map_plan.h"
#include "maps/map_summary.h"
#include "maps/pixel_quality.h"
#include "maps/pixel_store.h"

namespace kuvo3 {

// The one writer of a map run's rasters: a GeoTIFF per layer and the quality flags, made
// in the run's staging folder. Pixels come job by job. When the jobs' pixels are whole rows
// of the part (one block), they go straight into the GeoTIFFs from north to south;
// otherwise they wait in a scratch file until every block is done. The flags wait beside
// them until the median of the pulses is known.
class RasterEmitter {
public:
    // `in_blocks`: the part is computed in several blocks of tile columns.
    static Result<RasterEmitter> Create(const std::filesystem::path& staging, const MapGrid& part,
                                        const MapFrame& frame, const std::vector<MapLayer>& layers, bool in_blocks);

    // Writes the pixels of `job` (in row order).
    std::optional<Failure> Emit(const MapRowJob& job, std::span<const PixelValues> pixels);

    // Once every job is written: the pixels waiting in the scratch file into the
    // GeoTIFFs, the quality flags with the few-pulses flag, the overviews; every file
    // closed.
    std::optional<Failure> Finish();

    // Closes every file unfinished, for a run that gives up.
    void Discard();

    const MapSummary& summary() const { return summary_; }
    const QualityCounts& quality() const { return quality_; }

private:
    RasterEmitter(const MapGrid& part, std::size_t layers) : part_(part), layers_(layers), summary_(layers) {}
    std::optional<Failure> WriteLayerRows(std::size_t layer, std::int32_t first_row, std::int32_t rows,
                                          const std::vector<float>& values);
    std::optional<Failure> CopyStoreToFiles();
    std::optional<Failure> WriteQuality();

    MapGrid part_;
    std::size_t layers_ = 0;  // 6, or 7 with fit_range
    std::vector<GdalDataset> datasets_;
    std::optional<GdalDataset> quality_file_;
    std::optional<PixelStore> store_;  // the pixels of a part computed in blocks
    std::optional<PixelStore> flags_;  // the quality flags, without the few-pulses flag
    PulseCountMedian pulse_median_;
    MapSummary summary_;
    QualityCounts quality_;
};

}  // namespace kuvo3
