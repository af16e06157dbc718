#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample/crown_geometry.h"
#include "tools/sample/forest_model.h"
#include "tools/sample/sample_options.h"
#include "tools/sample/sample_random.h"
#include "tools/sample/terrain_surface.h"
#include "tools/sample/tree_index.h"

namespace kuvo3::sample {

// One recorded echo: where it lies and its distance from the sensor along the beam.
struct Echo {
    double x = 0;
    double y = 0;
    float z = 0;
    float range = 0;
};

// A pulse as the scanner records it: its first and its last echo (the same echo when the
// pulse returned once).
struct SimulatedPulse {
    Echo first;
    Echo last;
};

// The scanner: flight lines along Y at a fixed altitude; every beam lies in the vertical
// plane across the line, aimed at a point of a reference plane.
struct ScanGeometry {
    double sensor_z = 1150.0;
    double reference_z = 150.0;
    double first_line_x = 0;
    double line_spacing = 200.0;
};

ScanGeometry ScanGeometryFor(const SampleArea& area);

// Everything a beam can meet.
struct PulseWorld {
    const GroundSurface* ground = nullptr;
    const std::vector<Tree>* trees = nullptr;
    const TreeIndex* index = nullptr;
    ScanGeometry scan;
};

// Reusable buffers of the simulation, so that a pulse allocates nothing once warm.
struct PulseScratch {
    std::vector<std::uint32_t> near;
    std::vector<double> hits;
};

// Casts the beam aimed at (aim_x, aim_y) of the reference plane. Crowns intercept it at an
// exponential depth (per species); after each interception it goes on with a species'
// probability; the ground returns whatever reaches it. Echoes closer than the receiver's
// dead zone to the previous one merge into it. A small share of pulses carries the
// faults of real data: a bird far above the canopy, a last echo far below the ground, or
// a first echo recorded beyond the last.
SimulatedPulse SimulatePulse(const PulseWorld& world, double aim_x, double aim_y, SampleRng& rng,
                             PulseScratch& scratch);

// The ground point that the beam aimed at (aim_x, aim_y) reaches: its distance from the sensor.
double GroundRange(const PulseWorld& world, const Ray& beam);

// The beam from the sensor towards (aim_x, aim_y).
Ray BeamTowards(const ScanGeometry& scan, double aim_x, double aim_y);

}  // namespace kuvo3::sample
