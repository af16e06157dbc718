#include "tools/sample/pulse_simulation.h"

#include <algorithm>
#include <cmath>

namespace kuvo3::sample {

namespace {

constexpr double kDeadZone = 1.5;         // m; closer echoes merge
constexpr double kRangeNoise = 0.02;      // m, standard deviation
constexpr double kCanopyReach = 45.0;     // m above the ground where crowns are searched from
constexpr double kBirdShare = 4e-4;
constexpr double kDeepLastShare = 4e-4;
constexpr double kLateFirstShare = 3e-4;  // first echo recorded 3..40 m beyond the last
constexpr double kVeryLateFirstShare = 2e-4;

struct Interception {
    double free_path;  // mean depth of the interception, m
    double blocking;   // probability that the beam ends at the interception
};

Interception InterceptionOf(Species species) {
    switch (species) {
        case Species::Spruce: return {1.0, 0.40};
        case Species::Pine: return {1.6, 0.30};
        case Species::Birch: return {1.3, 0.35};
    }
    return {1.0, 0.5};
}

Echo EchoAt(const Ray& beam, double range) {
    Echo e;
    e.x = beam.ox + range * beam.dx;
    e.y = beam.oy + range * beam.dy;
    e.z = static_cast<float>(beam.oz + range * beam.dz);
    e.range = static_cast<float>(range);
    return e;
}

}  // namespace

ScanGeometry ScanGeometryFor(const SampleArea& area) {
    ScanGeometry scan;
    scan.first_line_x = area.min_x + 0.5 * scan.line_spacing;
    return scan;
}

Ray BeamTowards(const ScanGeometry& scan, double aim_x, double aim_y) {
    const double line = std::round((aim_x - scan.first_line_x) / scan.line_spacing);
    const double sensor_x = scan.first_line_x + line * scan.line_spacing;
    const double across = aim_x - sensor_x;
    const double down = scan.reference_z - scan.sensor_z;
    const double length = std::sqrt(across * across + down * down);
    Ray beam;
    beam.ox = sensor_x;
    beam.oy = aim_y;
    beam.oz = scan.sensor_z;
    beam.dx = across / length;
    beam.dy = 0.0;
    beam.dz = down / length;
    return beam;
}

double GroundRange(const PulseWorld& world, const Ray& beam) {
    // Fixed-point iteration on z(t) = ground(x(t), y(t)); the beam is near vertical and the
    // ground gentle, so each step shrinks the error a hundredfold or more.
    double t = (GroundElevation(*world.ground, beam.ox, beam.oy) - beam.oz) / beam.dz;
    for (int i = 0; i < 4; ++i) {
        t = (GroundElevation(*world.ground, beam.ox + t * beam.dx, beam.oy + t * beam.dy) - beam.oz) / beam.dz;
    }
    return t;
}

SimulatedPulse SimulatePulse(const PulseWorld& world, double aim_x, double aim_y, SampleRng& rng,
                             PulseScratch& scratch) {
    const Ray beam = BeamTowards(world.scan, aim_x, aim_y);
    const double ground_t = GroundRange(world, beam);

    // Crowns along the beam, searched from well above the canopy down to the ground.
    const double canopy_t = ground_t - kCanopyReach / -beam.dz;
    Ray local = beam;
    local.ox += canopy_t * beam.dx;
    local.oy += canopy_t * beam.dy;
    local.oz += canopy_t * beam.dz;
    const double ground_x = beam.ox + ground_t * beam.dx;
    const double ground_y = beam.oy + ground_t * beam.dy;
    TreesNear(*world.index, local.ox, local.oy, ground_x, ground_y, scratch.near);

    scratch.hits.clear();
    for (std::uint32_t n : scratch.near) {
        const Tree& tree = (*world.trees)[n];
        const auto span = IntersectCrown(tree, local);
        if (!span) continue;
        const Interception crown = InterceptionOf(tree.species);
        const double depth = span->t_in + rng.Exponential(crown.free_path);
        if (depth >= span->t_out) continue;  // through a gap of this crown
        const double t = canopy_t + depth;
        if (t >= ground_t) continue;
        scratch.hits.push_back(rng.Chance(crown.blocking) ? -t : t);  // the sign marks a blocking hit
    }
    std::sort(scratch.hits.begin(), scratch.hits.end(),
              [](double a, double b) { return std::abs(a) < std::abs(b); });

    double first_t = -1.0;
    double last_t = -1.0;
    bool blocked = false;
    for (double hit : scratch.hits) {
        const double t = std::abs(hit);
        if (first_t < 0.0) {
            first_t = last_t = t;
        } else if (t - last_t >= kDeadZone) {
            last_t = t;
        }
        if (hit < 0.0) {
            blocked = true;
            break;
        }
    }
    if (!blocked) {
        if (first_t < 0.0) {
            first_t = last_t = ground_t;
        } else if (ground_t - last_t >= kDeadZone) {
            last_t = ground_t;
        }
    }

    // The receiver's timing noise; a single echo keeps one range.
    const bool single = first_t == last_t;
    first_t += rng.Normal(0.0, kRangeNoise);
    last_t = single ? first_t : last_t + rng.Normal(0.0, kRangeNoise);

    const double fault = rng.Uniform01();
    double threshold = kBirdShare;
    if (fault < threshold) {
        first_t -= rng.Uniform(42.0, 150.0) / -beam.dz;
    } else if (fault < (threshold += kDeepLastShare)) {
        last_t = ground_t + rng.Uniform(42.0, 160.0);
    } else if (fault < (threshold += kLateFirstShare)) {
        first_t = last_t + rng.Uniform(3.2, 39.5);
    } else if (fault < (threshold += kVeryLateFirstShare)) {
        first_t = last_t + rng.Uniform(42.0, 120.0);
    }

    SimulatedPulse pulse;
    pulse.first = EchoAt(beam, first_t);
    pulse.last = EchoAt(beam, last_t);
    return pulse;
}

}  // namespace kuvo3::sample
