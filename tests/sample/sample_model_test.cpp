/*
 * Tests the building blocks of the sample generator against results worked out separately. Crown
 * intersections are compared with the closed formulas of three solids, and terrain grids with the
 * ground surface sampled across the cell that a lookup selects. A generated forest is checked tree
 * by tree against the limits of its stand type, and random draws against the means and spread they
 * were asked for. Seeds are fixed throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/sample/crown_geometry.h"
#include "tools/sample/forest_model.h"
#include "tools/sample/sample_random.h"
#include "tools/sample/terrain_surface.h"

namespace kuvo3::sample {
namespace {

Tree TestTree(Species species) {
    Tree t;
    t.x = 100.0;
    t.y = 200.0;
    t.ground = 50.0;
    t.height = 20.0;      // top at 70
    t.crown_base = 8.0;   // base at 58, crown length 12
    t.crown_radius = 2.0;
    t.species = species;
    return t;
}

// Only the origin is set and the direction stays at Ray's default. The expected entry at t = 30
// for a top at 70 relies on that being one unit straight down per unit of t.
Ray VerticalRay(double x, double y) {
    Ray r;
    r.ox = x;
    r.oy = y;
    r.oz = 100.0;
    return r;
}

TEST(CrownIntersection, VerticalRaysEnterEachShapeAtItsSurface) {
    // Depth below the top where a vertical ray at a horizontal offset enters the crown:
    // cone rho = R w / L, paraboloid rho^2 = R^2 w / L, ellipsoid centred half way down.
    const double length = 12.0;
    struct Case {
        Species species;
        double offset;
        double entry_depth;
    };
    // With R = 2 and L = 12, an offset of 1 enters the cone at depth 12 * 1 / 2 = 6 and the
    // paraboloid at 12 * 1 / 4 = 3. The ellipsoid has a half length of 6, so its entry is at 6 *
    // (1 - sqrt(0.75)), about 0.80.
    const Case cases[] = {
        {Species::Spruce, 0.0, 0.0},
        {Species::Spruce, 1.0, length / 2.0},
        {Species::Spruce, 1.5, length * 0.75},
        {Species::Birch, 0.0, 0.0},
        {Species::Birch, 1.0, length / 4.0},
        {Species::Pine, 0.0, 0.0},
        {Species::Pine, 1.0, length / 2.0 * (1.0 - std::sqrt(0.75))},
    };
    for (const Case& c : cases) {
        const Tree tree = TestTree(c.species);
        const auto span = IntersectCrown(tree, VerticalRay(tree.x + c.offset, tree.y));
        ASSERT_TRUE(span) << SpeciesName(c.species) << " at " << c.offset;
        EXPECT_NEAR(span->t_in, 30.0 + c.entry_depth, 1e-9) << SpeciesName(c.species) << " at " << c.offset;
        EXPECT_GT(span->t_out, span->t_in);
        // Cone and paraboloid leave through the base; the ellipsoid through its lower half.
        if (c.species != Species::Pine) {
            // The ray starts at 100 and the crown base is at 58, so it leaves at t = 42 whatever
            // the offset.
            EXPECT_NEAR(span->t_out, 42.0, 1e-9);
        }
    }
}

TEST(CrownIntersection, RaysBesideOrBelowTheCrownMiss) {
    for (Species species : {Species::Spruce, Species::Pine, Species::Birch}) {
        const Tree tree = TestTree(species);
        // The crown radius is 2, so 2.01 misses by only a centimetre.
        EXPECT_FALSE(IntersectCrown(tree, VerticalRay(tree.x + 2.01, tree.y))) << SpeciesName(species);
        EXPECT_FALSE(IntersectCrown(tree, VerticalRay(tree.x, tree.y - 3.0))) << SpeciesName(species);
        Ray below = VerticalRay(tree.x, tree.y);
        // The line through this ray does cross the crown, but behind the starting point, and such
        // a crossing must not count.
        below.oz = 57.0;  // starts under the crown base
        EXPECT_FALSE(IntersectCrown(tree, below)) << SpeciesName(species);
    }
}

TEST(CrownIntersection, SlantedRayThroughTheApexEntersAtTheTop) {
    // A ray 5 degrees from vertical aimed through the top of the tree.
    const double angle = 5.0 * std::numbers::pi / 180.0;
    for (Species species : {Species::Spruce, Species::Pine, Species::Birch}) {
        const Tree tree = TestTree(species);
        Ray r;
        r.dx = std::sin(angle);
        r.dz = -std::cos(angle);
        // The ray drops 30 m from 100 to the top at 70 and drifts 30 * tan(5 degrees), about 2.62
        // m, on the way. Starting that far west makes it meet the apex exactly.
        r.ox = tree.x - 30.0 * std::tan(angle);
        r.oy = tree.y;
        r.oz = 100.0;
        const auto span = IntersectCrown(tree, r);
        ASSERT_TRUE(span) << SpeciesName(species);
        EXPECT_NEAR(r.oz + span->t_in * r.dz, 70.0, 1e-6) << SpeciesName(species);
    }
}

// The terrain value that the system's lookup gives at (x, y).
float LookUp(const TerrainGrid& grid, double x, double y) {
    // Columns are centred on the origin: with a cell of 2.5, a point 4 m east of it gives 1.6 and
    // so column 2.
    const auto c = static_cast<std::int32_t>(std::nearbyint((x - grid.x_origin) / grid.cell_size));
    // Negating the floor of the reversed difference rounds up, so rows grow northwards and each
    // holds its upper edge: with a cell of 1, offsets above 0 up to 1 are all row 1.
    const auto r = static_cast<std::int32_t>(-std::floor((grid.y_origin - y) / grid.cell_size));
    EXPECT_TRUE(c >= 0 && c < grid.ncols && r >= 0 && r < grid.nrows) << x << " " << y;
    return grid.cells[static_cast<std::size_t>(r * grid.ncols + c)];
}

TEST(TerrainGridLayout, EveryLookupFindsTheGroundOfTheCellHoldingThePoint) {
    SampleOptions options;
    options.tiles_x = 2;
    options.tiles_y = 1;
    const SampleArea area = AreaOf(options);
    const GroundSurface ground = MakeGroundSurface(3, area);
    for (double cell : {1.0, 2.5}) {
        const TerrainGrid grid = BuildTerrainGrid(ground, area, cell);
        SampleRng rng(11);
        for (int i = 0; i < 400; ++i) {
            // Points reach 20 m beyond the area on each side, so the grid has to cover that margin
            // as well.
            const double x = rng.Uniform(area.min_x - 20.0, area.max_x + 20.0);
            const double y = rng.Uniform(area.min_y - 20.0, area.max_y + 20.0);
            // The cell holding (x, y): columns centred on the origin, rows ending at it.
            const double cx = grid.x_origin + std::nearbyint((x - grid.x_origin) / cell) * cell;
            const double top = grid.y_origin + std::ceil((y - grid.y_origin) / cell) * cell;
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            for (int a = 0; a <= 8; ++a) {
                for (int b = 0; b <= 8; ++b) {
                    // Nine by nine points span the cell edge to edge, half a cell either side of
                    // the centre column and one full cell down from the top. The grid value must
                    // fall between the lowest and highest ground found.
                    const double g = GroundElevation(ground, cx + (a / 8.0 - 0.5) * cell, top - b / 8.0 * cell);
                    low = std::min(low, g);
                    high = std::max(high, g);
                }
            }
            const float value = LookUp(grid, x, y);
            // The small margin allows for the grid value being a float while the ground is
            // computed in double.
            EXPECT_GE(value, low - 1e-4) << x << " " << y << " cell " << cell;
            EXPECT_LE(value, high + 1e-4) << x << " " << y << " cell " << cell;
        }
    }
}

TEST(ForestModel, DiameterGrowsWithHeightAndStandsKeepTheirHeights) {
    for (Species species : {Species::Spruce, Species::Pine, Species::Birch}) {
        EXPECT_EQ(StemDiameterCm(species, 1.3), 0.0);
        double previous = 0.0;
        // Heights run 2, 6, 10 and so on to 26, each needing a larger diameter than the one
        // before. Afterwards previous holds the diameter at 26 m, which the bounds below check.
        for (double h = 2.0; h <= 26.0; h += 4.0) {
            const double d = StemDiameterCm(species, h);
            EXPECT_GT(d, previous) << SpeciesName(species) << " " << h;
            previous = d;
        }
        EXPECT_GT(previous, 20.0);
        EXPECT_LT(previous, 60.0);
    }
    SampleOptions options;
    const SampleArea area = AreaOf(options);
    const GroundSurface ground = MakeGroundSurface(5, area);
    const StandMap stands = MakeStandMap(5, area);
    const std::vector<Tree> trees = GrowForest(5, area, stands, ground);
    ASSERT_FALSE(trees.empty());
    for (const Tree& t : trees) {
        const StandTypeParams& p = ParamsOf(t.stand);
        // The stand stored in the tree must match the map at its position, since the height limits
        // below are taken from that stand type.
        ASSERT_EQ(StandAt(stands, t.x, t.y), t.stand);
        ASSERT_GE(t.height, p.min_height);
        ASSERT_LE(t.height, p.max_height);
        ASSERT_GE(t.crown_base, 0.0);
        ASSERT_LT(t.crown_base, t.height);
        ASSERT_GT(t.diameter_cm, 0.0);
    }
}

TEST(SampleRandom, DrawsFollowTheirDistributions) {
    SampleRng rng(42);
    const int n = 40000;
    double sum = 0;
    double sum2 = 0;
    double exp_sum = 0;
    double poisson_sum = 0;
    for (int i = 0; i < n; ++i) {
        const double v = rng.Normal(3.0, 2.0);
        sum += v;
        sum2 += v * v;
        exp_sum += rng.Exponential(1.5);
        poisson_sum += rng.Poisson(5.5);
        const double u = rng.Uniform01();
        ASSERT_TRUE(u >= 0.0 && u < 1.0);
        ASSERT_LT(rng.Index(7), 7u);
    }
    const double mean = sum / n;
    // Over 40000 draws the mean of a normal with deviation 2 has a standard error of 2 / 200 =
    // 0.01, so the tolerance is five times that.
    EXPECT_NEAR(mean, 3.0, 0.05);
    // The deviation comes from the mean of the squares minus the square of the mean, so no draws
    // need storing.
    EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 2.0, 0.05);
    // The argument of Exponential is the mean; read as a rate, 1.5 would average about 0.67.
    EXPECT_NEAR(exp_sum / n, 1.5, 0.05);
    EXPECT_NEAR(poisson_sum / n, 5.5, 0.1);
    // Changing either of the first two arguments must change the seed, so that separate streams do
    // not repeat the same draws.
    EXPECT_NE(StreamSeed(1, 2), StreamSeed(1, 3));
    EXPECT_NE(StreamSeed(1, 2, 0), StreamSeed(2, 2, 0));
}

}  // namespace
}  // namespace kuvo3::sample
