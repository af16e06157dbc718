#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "maps/map_layers.h"
#include "maps/pixel_quality.h"

namespace kuvo3 {

// The running summary of one layer's pixels.
struct LayerSummary {
    double sum = 0;
    double min = 0;
    double max = 0;
    std::int64_t valued = 0;  // pixels with a value
    std::int64_t nodata = 0;  // pixels left without one (NaN)

    void Add(float value);
    void Add(const LayerSummary& other);
};

// One summary per layer of the run, in the order of its layers.
using MapSummary = std::vector<LayerSummary>;

// The summary's file in the maps folder. Not "summary.txt": GDAL takes a file of that name
// as the metadata of every raster beside it.
inline constexpr const char* kMapSummaryFile = "map_summary.csv";

// The text of the summary file: per layer the mean, minimum, maximum, pixels with values,
// nodata pixels and the area with values (cells of `cell` metres); then, where the map has
// quality flags, one line per flag ("quality_edge", "quality_few_pulses",
// "quality_open_land", "quality_implausible") with the pixels carrying it and their area.
// Lines end in CR LF.
std::string MapSummaryText(const MapSummary& summary, double cell, const std::vector<MapLayer>& layers,
                           const std::optional<QualityCounts>& quality = std::nullopt);

}  // namespace kuvo3
