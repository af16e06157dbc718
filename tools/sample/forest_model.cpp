/*
 * Generates a repeatable artificial forest from a seed. MakeStandMap scatters one typed stand seed
 * per grid cell, and StandAt gives a point the type of its nearest seed. GrowForest needs that
 * map: it scatters candidate stems, thins them by stand type and lets DrawTree fill in each
 * survivor. The random draws are taken in a fixed sequence, so adding, removing or reordering one
 * changes what follows it for the same seed.
 */
#include "tools/sample/forest_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "tools/sample/sample_random.h"

namespace kuvo3::sample {

namespace {

// Stands and trees draw from separate generators, so a change in the number of stand draws does
// not shift the tree sequence.
constexpr std::uint64_t kStandStream = 0x7374616e6473ULL;  // "stands"
constexpr std::uint64_t kTreeStream = 0x7472656573ULL;     // "trees"
constexpr double kStandSpacing = 55.0;
// Forest continues at least this far outside the area on each side, so crowns of stems beyond the
// edge can still reach in.
constexpr double kForestBand = 10.0;
constexpr double kBlockSize = 5.0;

// The values are positional and must follow the field order of StandTypeParams. The last two are
// species shares and birch takes the rest, here 1 - 0.50 - 0.15 = 0.35.
constexpr StandTypeParams kYoungDense{2200.0, 9.0, 1.8, 5.0, 14.0, 0.50, 0.15};
constexpr StandTypeParams kMature{750.0, 20.0, 2.5, 13.0, 27.0, 0.45, 0.45};
constexpr StandTypeParams kSparseOld{250.0, 26.0, 2.5, 19.0, 32.0, 0.30, 0.70};
constexpr StandTypeParams kClearing{60.0, 3.0, 1.2, 1.5, 6.0, 0.0, 0.40};

// Naslund coefficients a, b per species; heights are kept where 1 - b sqrt(h - 1.3) >= 0.2.
struct Naslund {
    double a;
    double b;
};
Naslund NaslundOf(Species species) {
    switch (species) {
        case Species::Spruce: return {2.15, 0.124};
        case Species::Pine: return {2.3, 0.12};
        case Species::Birch: return {2.0, 0.13};
    }
    return {1.4, 0.15};
}

double MaxHeightOf(Species species) {
    // Solves 1 - b s = 0.2 for s = sqrt(h - 1.3). Birch gives the lowest limit: 0.8 / 0.13 = 6.15,
    // hence about 39.2 m.
    const double s = 0.8 / NaslundOf(species).b;
    return 1.3 + s * s;
}

double Centimetres(double value) { return std::round(value * 100.0) / 100.0; }

Species DrawSpecies(const StandTypeParams& p, SampleRng& rng) {
    // One draw is compared with cumulative shares. For kMature, u below 0.45 is spruce, from 0.45
    // to below 0.90 pine, and the rest birch.
    const double u = rng.Uniform01();
    if (u < p.spruce_share) return Species::Spruce;
    if (u < p.spruce_share + p.pine_share) return Species::Pine;
    return Species::Birch;
}

Tree DrawTree(double x, double y, StandType type, const GroundSurface& ground, SampleRng& rng) {
    const StandTypeParams& p = ParamsOf(type);
    Tree t;
    t.x = x;
    t.y = y;
    t.ground = GroundElevation(ground, t.x, t.y);
    t.stand = type;
    t.species = DrawSpecies(p, rng);
    const double max_height = std::min(p.max_height, MaxHeightOf(t.species));
    // Heights outside the range are moved to its nearest end, not redrawn. Clamping needs
    // min_height <= max_height, so a new stand type must keep its minimum below the species limit
    // too.
    t.height = Centimetres(std::clamp(rng.Normal(p.mean_height, p.height_sd), p.min_height, max_height));
    double crown_ratio = 0;
    double radius = 0;
    switch (t.species) {
        case Species::Spruce:
            crown_ratio = rng.Uniform(0.55, 0.85);
            radius = 0.10 * t.height + 0.6;
            break;
        case Species::Pine:
            crown_ratio = rng.Uniform(0.30, 0.50);
            radius = 0.09 * t.height + 0.7;
            break;
        case Species::Birch:
            crown_ratio = rng.Uniform(0.45, 0.65);
            radius = 0.11 * t.height + 0.6;
            break;
    }
    // The ratio is the crown's share of the height: a 20 m tree with ratio 0.6 has its crown base
    // at 8 m.
    t.crown_base = Centimetres(t.height * (1.0 - crown_ratio));
    t.crown_radius = Centimetres(radius * rng.Uniform(0.85, 1.15));
    // Uses the height already rounded and clamped, which keeps the denominator in StemDiameterCm
    // at 0.2 or more. The result varies by up to 10 % either way.
    const double diameter = StemDiameterCm(t.species, t.height) * rng.Uniform(0.9, 1.1);
    t.diameter_cm = std::round(diameter * 10.0) / 10.0;
    return t;
}

}  // namespace

std::string_view SpeciesName(Species species) {
    switch (species) {
        case Species::Spruce: return "spruce";
        case Species::Pine: return "pine";
        case Species::Birch: return "birch";
    }
    return "?";
}

std::string_view StandTypeName(StandType type) {
    switch (type) {
        case StandType::YoungDense: return "young_dense";
        case StandType::Mature: return "mature";
        case StandType::SparseOld: return "sparse_old";
        case StandType::Clearing: return "clearing";
    }
    return "?";
}

const StandTypeParams& ParamsOf(StandType type) {
    switch (type) {
        case StandType::YoungDense: return kYoungDense;
        case StandType::Mature: return kMature;
        case StandType::SparseOld: return kSparseOld;
        case StandType::Clearing: return kClearing;
    }
    return kMature;
}

StandMap MakeStandMap(std::uint64_t seed, const SampleArea& area) {
    SampleRng rng(StreamSeed(seed, kStandStream));
    StandMap map;
    map.spacing = kStandSpacing;
    map.west = area.min_x - kForestBand;
    map.south = area.min_y - kForestBand;
    // Rounding up makes the cells cover the band on both sides: an area 100 m wide gives 120 / 55
    // = 2.18, so 3 columns.
    map.columns = static_cast<std::int32_t>(std::ceil((area.max_x + kForestBand - map.west) / kStandSpacing));
    map.rows = static_cast<std::int32_t>(std::ceil((area.max_y + kForestBand - map.south) / kStandSpacing));
    const std::size_t count = static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows);

    // Types are dealt from shuffled decks that hold each type in its share, so even a small
    // area gets every type and the shares hold over a large one.
    constexpr std::array<StandType, 10> kDeck = {
        StandType::YoungDense, StandType::YoungDense, StandType::YoungDense, StandType::Mature,
        StandType::Mature,     StandType::Mature,     StandType::SparseOld,  StandType::SparseOld,
        StandType::Clearing,   StandType::Mature};
    std::vector<StandType> types;
    // Whole decks are added, so types may end up longer than count; the surplus is left unused.
    while (types.size() < count) {
        std::vector<StandType> deck(kDeck.begin(), kDeck.end());
        Shuffle(deck, rng);
        types.insert(types.end(), deck.begin(), deck.end());
    }

    for (std::int32_t r = 0; r < map.rows; ++r) {
        for (std::int32_t c = 0; c < map.columns; ++c) {
            StandSeed s;
            s.x = map.west + (c + rng.Uniform(0.15, 0.85)) * kStandSpacing;
            s.y = map.south + (r + rng.Uniform(0.15, 0.85)) * kStandSpacing;
            // The current size is the index of the seed about to be added. This keeps seeds row by
            // row, the order StandAt relies on when it computes r * columns + c.
            s.type = types[map.seeds.size()];
            map.seeds.push_back(s);
        }
    }
    return map;
}

// For a point in the grid, its own cell's seed is at most 0.85 * sqrt(2) = 1.20 cells away, while
// a seed three cells off is at least 2.15 away. Clamping the loops keeps indices valid for points
// outside; if no cell is in reach, the answer is Mature. On a tie the first seed visited wins.
StandType StandAt(const StandMap& stands, double x, double y) {
    // Seeds lie within 15 % to 85 % of their cell, so the nearest seed is always within two cells.
    const auto cell_x = static_cast<std::int32_t>(std::floor((x - stands.west) / stands.spacing));
    const auto cell_y = static_cast<std::int32_t>(std::floor((y - stands.south) / stands.spacing));
    double best = std::numeric_limits<double>::infinity();
    StandType type = StandType::Mature;
    for (std::int32_t r = std::max(0, cell_y - 2); r <= std::min(stands.rows - 1, cell_y + 2); ++r) {
        for (std::int32_t c = std::max(0, cell_x - 2); c <= std::min(stands.columns - 1, cell_x + 2); ++c) {
            const StandSeed& s = stands.seeds[static_cast<std::size_t>(r * stands.columns + c)];
            const double d2 = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
            if (d2 < best) {
                best = d2;
                type = s.type;
            }
        }
    }
    return type;
}

std::vector<Tree> GrowForest(std::uint64_t seed, const SampleArea& area, const StandMap& stands,
                             const GroundSurface& ground) {
    SampleRng rng(StreamSeed(seed, kTreeStream));
    double max_density = 0;
    for (StandType type : kStandTypes) max_density = std::max(max_density, ParamsOf(type).stems_per_ha / 10000.0);
    // Stems per hectare become stems per square metre above: 2200 gives 0.22, so a block of 25
    // square metres expects 5.5 candidates.
    const double block_mean = max_density * kBlockSize * kBlockSize;

    const double west = area.min_x - kForestBand;
    const double south = area.min_y - kForestBand;
    const auto blocks_x = static_cast<std::int32_t>(std::ceil((area.max_x + kForestBand - west) / kBlockSize));
    const auto blocks_y = static_cast<std::int32_t>(std::ceil((area.max_y + kForestBand - south) / kBlockSize));

    // A Poisson process at the highest density, thinned to each stand's own density.
    std::vector<Tree> trees;
    for (std::int32_t by = 0; by < blocks_y; ++by) {
        for (std::int32_t bx = 0; bx < blocks_x; ++bx) {
            const std::int32_t candidates = rng.Poisson(block_mean);
            for (std::int32_t i = 0; i < candidates; ++i) {
                // Rounded before the lookups, so stand type and ground height belong to the exact
                // position stored in the tree. No minimum distance between stems is enforced.
                const double x = Centimetres(west + (bx + rng.Uniform01()) * kBlockSize);
                const double y = Centimetres(south + (by + rng.Uniform01()) * kBlockSize);
                const StandType type = StandAt(stands, x, y);
                // The densest type keeps every candidate; Mature keeps 750 / 2200, about 34 %.
                const double keep = ParamsOf(type).stems_per_ha / 10000.0 / max_density;
                if (!rng.Chance(keep)) continue;
                trees.push_back(DrawTree(x, y, type, ground, rng));
            }
        }
    }
    return trees;
}

double StemDiameterCm(Species species, double height) {
    // Also keeps the square root below from getting a negative argument.
    if (height <= 1.3) return 0.0;
    const Naslund n = NaslundOf(species);
    const double s = std::sqrt(height - 1.3);
    // A spruce of 20 m has s = 4.32 and gets 9.30 / 0.464, about 20 cm. The denominator reaches
    // zero at s = 1 / b, so callers must stay below that height, as DrawTree does through
    // MaxHeightOf.
    return n.a * s / (1.0 - n.b * s);
}

double BasalAreaM2(double diameter_cm) {
    // Centimetres to metres first: a 20 cm stem gives 0.0314 square metres.
    const double d = diameter_cm / 100.0;
    return std::numbers::pi / 4.0 * d * d;
}

}  // namespace kuvo3::sample
