#pragma once

#include <optional>

#include "tools/sample/forest_model.h"

namespace kuvo3::sample {

// A ray from origin o along the unit direction d; points o + t d for t >= 0.
struct Ray {
    double ox = 0;
    double oy = 0;
    double oz = 0;
    double dx = 0;
    double dy = 0;
    double dz = -1;  // downward
};

// The part of a ray inside a crown: from t_in to t_out.
struct CrownSpan {
    double t_in = 0;
    double t_out = 0;
};

// Crown shapes by species: a cone (spruce), an ellipsoid (pine), a paraboloid (birch),
// each from the crown base up to the tree top, widest radius crown_radius. Gives the first
// stretch of the ray inside the crown, or nothing when the ray misses it.
std::optional<CrownSpan> IntersectCrown(const Tree& tree, const Ray& ray);

}  // namespace kuvo3::sample
