#pragma once

#include <filesystem>

#include "common/step_outcome.h"
#include "common/user_interface.h"

namespace kuvo3 {

// Joins the parts of a map made with --part K/N: finds DIR/part-K-of-N/ for K = 1..N
// (one N, every part present and complete) and writes DIR/Vol.vrt ... DIR/pulses.vrt,
// GDAL VRT mosaics of the parts' GeoTIFFs.
StepOutcome JoinMapParts(const std::filesystem::path& maps_dir, UserInterface& ui);

}  // namespace kuvo3
