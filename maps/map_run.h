#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "common/step_outcome.h"
#include "common/user_interface.h"
#include "maps/map_blocks.h"
#include "maps/map_grid.h"
#include "terrain/load_zmodel.h"
#include "terrain/zmodel.h"

#include "estimation/stand_models.h"

namespace kuvo3 {

// What a map run makes and where.
struct MapOptions {
    double cell = kDefaultMapCell;
    std::optional<MapExtent> extent;       // default: every tile in the tile folder
    std::filesystem::path maps_dir;        // default (empty): ROOT/maps
    std::optional<std::string> crs;        // such as "EPSG:3067"; none is written by default
    std::int32_t jobs = 0;                 // threads; 0: one per core
    std::optional<MapPart> part;           // one rectangle of whole tiles, written under part-K-of-N/
    std::FILE* progress = nullptr;         // where progress goes; nothing when null
    bool progress_terminal = false;        // a bar redrawn in place instead of lines
    bool quick_looks = true;               // a PNG per estimate beside its GeoTIFF
    std::size_t memory_bytes = kDefaultMapMemoryMb << 20;  // what the run's tiles may take
    const StandModels* models = &FixedStandModels();       // the models of the estimates
};

// The folder a part writes to: DIR/part-K-of-N.
std::filesystem::path PartFolder(const std::filesystem::path& maps_dir, MapPart part);

// The map run: every pixel of the grid holds the estimates of a virtual plot of the plot
// radius centred on it, gathered from every tile its circle reaches. Writes Vol.tif, G.tif,
// N.tif, HGM.tif, DGM.tif, pulses.tif, map_summary.csv (and the quick-looks) into the maps
// folder. The tiles held at once stay within `memory_bytes`: three rows of tiles across
// the area when they fit (each tile read and normalised once), else across blocks of tile
// columns (the tiles along a block's edges read once per block). Messages of the normalisation and statistics are counted and shown once per kind
// at the end; a missing or bad tile is one message.
StepOutcome MapRun(const TerrainModel& model, const std::filesystem::path& root, const MapOptions& options,
                   UserInterface& ui);

// The part of the terrain model a map run with these options reads: its pixels' area and
// two tiles around it (the tiles its edge pixels reach, and a tile more for echoes beyond
// their pulse's tile). A run that makes a map alone loads the model over this window only
// (LoadZmodelWindow), so that a part's memory does not grow with the survey's.
Result<TerrainWindow> MapTerrainWindow(const std::filesystem::path& root, const MapOptions& options);

}  // namespace kuvo3
