#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/result.h"
#include "import/map_transform.h"
#include "import/point_file.h"
#include "import/pulse_assembly.h"
#include "import/spill_file.h"
#include "import/tile_store.h"

namespace kuvo3::import {

// What reading the points of the files adds up to.
struct PulseTally {
    std::uint64_t points_read = 0;
    PulseDrops drops;
    double highest = -std::numeric_limits<double>::infinity();  // the highest Z read
};

// How FilePulses reads a file.
struct FileReading {
    std::size_t sort_budget = 0;  // bytes
    bool keep_echoes = false;
    IncompletePulses incomplete = IncompletePulses::kDrop;
};

// Reads the points of `file` in map coordinates, assembles its pulses and files them in
// `store`, holding no more than the budgets allow. A file in the usual order (see
// FileOrderAssembly) is assembled as it is read. Any other is sorted within `sort_budget`
// bytes, through the scratch file beyond that. With `keep_echoes` (for a LAZ file, costly
// to decode twice) the echoes are kept while they fit in half that budget, and the file is
// read again only when it shows another order after that; otherwise (a LAS file, cheaper to
// read again than to keep) it is read again whenever it shows another order. `position` is
// told how many of the file's points were read so far (from 0 again when it is read again).
Result<bool> FilePulses(const PointFile& file, const MapTransform& transform, TileStore& store, ScratchSpace& scratch,
                        const FileReading& how, PulseTally& tally, const std::function<void(std::uint64_t)>& position);

}  // namespace kuvo3::import
