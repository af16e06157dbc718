#include "tools/sample/crown_geometry.h"

#include <algorithm>
#include <cmath>

namespace kuvo3::sample {

namespace {

// The first stretch of [lo, hi] where a t^2 + b t + c <= 0.
std::optional<CrownSpan> FirstNonPositive(double a, double b, double c, double lo, double hi) {
    if (lo > hi) return std::nullopt;
    constexpr double kFlat = 1e-12;
    if (std::abs(a) <= kFlat) {
        if (b == 0.0) {
            if (c <= 0.0) return CrownSpan{lo, hi};
            return std::nullopt;
        }
        const double root = -c / b;
        if (b > 0.0) {  // holds for t <= root
            if (root < lo) return std::nullopt;
            return CrownSpan{lo, std::min(hi, root)};
        }
        if (root > hi) return std::nullopt;  // holds for t >= root
        return CrownSpan{std::max(lo, root), hi};
    }
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) {
        if (a < 0.0) return CrownSpan{lo, hi};
        return std::nullopt;
    }
    const double sq = std::sqrt(disc);
    // The numerically stable pair of roots.
    const double q = -0.5 * (b + (b >= 0.0 ? sq : -sq));
    double t1 = q / a;
    double t2 = q != 0.0 ? c / q : t1;
    if (t1 > t2) std::swap(t1, t2);
    if (a > 0.0) {
        const double from = std::max(lo, t1);
        const double to = std::min(hi, t2);
        if (from > to) return std::nullopt;
        return CrownSpan{from, to};
    }
    // Outside the two roots. A stretch before t1 no longer than rounding is the tip of the
    // other nappe of a cone touched at its apex, not a crossing.
    constexpr double kSliver = 1e-9;
    if (disc == 0.0) return CrownSpan{lo, hi};
    if (lo <= t1 && std::min(hi, t1) - lo > kSliver) return CrownSpan{lo, std::min(hi, t1)};
    if (t2 <= hi) return CrownSpan{std::max(lo, t2), hi};
    return std::nullopt;
}

}  // namespace

std::optional<CrownSpan> IntersectCrown(const Tree& tree, const Ray& ray) {
    const double top = tree.ground + tree.height;
    const double length = tree.height - tree.crown_base;
    const double radius = tree.crown_radius;
    if (!(length > 0.0 && radius > 0.0) || ray.dz == 0.0) return std::nullopt;

    // Horizontal offset from the stem: p(t) = p0 + v t; depth below the top: w(t) = w0 - dz t.
    const double px = ray.ox - tree.x;
    const double py = ray.oy - tree.y;
    const double w0 = top - ray.oz;
    const double hh = ray.dx * ray.dx + ray.dy * ray.dy;        // t^2 of rho^2
    const double hl = 2.0 * (px * ray.dx + py * ray.dy);        // t   of rho^2
    const double hc = px * px + py * py;                         // 1   of rho^2

    // The stretch of t with 0 <= w <= length.
    double t_top = w0 / ray.dz;
    double t_base = (length - w0) / -ray.dz;
    if (t_top > t_base) std::swap(t_top, t_base);
    const double lo = std::max(0.0, t_top);
    const double hi = t_base;

    // w = w0 + e t with e = -dz; w^2 = w0^2 + 2 w0 e t + e^2 t^2.
    const double e = -ray.dz;
    switch (tree.species) {
        case Species::Spruce: {  // rho <= radius * w / length
            const double k2 = radius * radius / (length * length);
            return FirstNonPositive(hh - k2 * e * e, hl - k2 * 2.0 * w0 * e, hc - k2 * w0 * w0, lo, hi);
        }
        case Species::Birch: {  // rho^2 <= radius^2 * w / length
            const double k = radius * radius / length;
            return FirstNonPositive(hh, hl - k * e, hc - k * w0, lo, hi);
        }
        case Species::Pine: {  // rho^2 / radius^2 + (w - length/2)^2 / (length/2)^2 <= 1
            const double half = 0.5 * length;
            const double m0 = w0 - half;
            const double ir = 1.0 / (radius * radius);
            const double iz = 1.0 / (half * half);
            return FirstNonPositive(hh * ir + e * e * iz, hl * ir + 2.0 * m0 * e * iz, hc * ir + m0 * m0 * iz - 1.0, lo,
                                    hi);
        }
    }
    return std::nullopt;
}

}  // namespace kuvo3::sample
