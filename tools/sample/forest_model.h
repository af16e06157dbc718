#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/sample/sample_options.h"
#include "tools/sample/terrain_surface.h"

namespace kuvo3::sample {

enum class Species : std::uint8_t { Spruce, Pine, Birch };
enum class StandType : std::uint8_t { YoungDense, Mature, SparseOld, Clearing };
inline constexpr std::array<StandType, 4> kStandTypes = {StandType::YoungDense, StandType::Mature,
                                                         StandType::SparseOld, StandType::Clearing};

std::string_view SpeciesName(Species species);      // "spruce", "pine", "birch"
std::string_view StandTypeName(StandType type);     // "young_dense", "mature", "sparse_old", "clearing"

// How the trees of one stand type are drawn.
struct StandTypeParams {
    double stems_per_ha = 0;
    double mean_height = 0;
    double height_sd = 0;
    double min_height = 0;
    double max_height = 0;
    double spruce_share = 0;
    double pine_share = 0;  // the rest is birch
};

const StandTypeParams& ParamsOf(StandType type);

// Stands are the Voronoi cells of seed points on a jittered grid.
struct StandSeed {
    double x = 0;
    double y = 0;
    StandType type = StandType::Mature;
};

struct StandMap {
    double west = 0;
    double south = 0;
    double spacing = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<StandSeed> seeds;  // one per grid cell, row by row
};

StandMap MakeStandMap(std::uint64_t seed, const SampleArea& area);

// The stand type at (x, y): that of the nearest seed.
StandType StandAt(const StandMap& stands, double x, double y);

// One simulated tree. Position, sizes and diameter are kept to whole centimetres
// (diameter to millimetres), so the trees file holds them exactly.
struct Tree {
    double x = 0;
    double y = 0;
    double ground = 0;        // true ground elevation at the stem
    double height = 0;        // m
    double crown_base = 0;    // m above ground
    double crown_radius = 0;  // m, widest radius
    double diameter_cm = 0;   // at 1.3 m
    Species species = Species::Spruce;
    StandType stand = StandType::Mature;
};

// The trees of the area and a 10 m band around it, by stand (Poisson within each stand).
std::vector<Tree> GrowForest(std::uint64_t seed, const SampleArea& area, const StandMap& stands,
                             const GroundSurface& ground);

// Diameter at 1.3 m from height by the inverse of a Naslund curve h = 1.3 + (d / (a + b d))^2.
double StemDiameterCm(Species species, double height);

// Basal area in m2 of a stem of diameter d cm.
double BasalAreaM2(double diameter_cm);

}  // namespace kuvo3::sample
