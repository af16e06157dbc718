/*
 * Solves dense least-squares problems and measures how near a design's columns are to being
 * dependent. FitLeastSquares triangularises a copy of the design by reflections, applies the same
 * reflections to y, checks the rank, then solves for the coefficients and goes back to the
 * untouched design for residuals and leverages. ScaledConditionNumber works apart from it, on its
 * own scaled copy of the columns.
 */
#include "calibration/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kuvo3::calibration {

// y must hold a value for each row of x. An early return leaves solved false and the vectors
// empty, so callers test solved before reading them.
LeastSquaresFit FitLeastSquares(const Design& x, const std::vector<double>& y) {
    const std::size_t n = x.rows;
    const std::size_t p = x.columns;
    LeastSquaresFit fit;
    if (n < p || p == 0) return fit;

    // A holds R above its diagonal after the reflections; qty holds Q'y.
    std::vector<double> a = x.values;
    std::vector<double> qty = y;
    const auto at = [&](std::size_t r, std::size_t c) -> double& { return a[r * p + c]; };
    double largest_diagonal = 0;
    std::vector<double> diagonal(p);
    for (std::size_t k = 0; k < p; ++k) {
        double norm = 0;
        for (std::size_t r = k; r < n; ++r) norm = std::hypot(norm, at(r, k));
        if (norm == 0) return fit;
        // Alpha takes the sign opposite to the pivot, so the subtraction below adds magnitudes
        // instead of cancelling digits. For a column (3, 4) norm is 5, alpha is -5 and v becomes
        // (8, 4).
        const double alpha = at(k, k) > 0 ? -norm : norm;
        // v = x - alpha e1, stored in place of the column below the diagonal.
        at(k, k) -= alpha;
        double vv = 0;
        for (std::size_t r = k; r < n; ++r) vv += at(r, k) * at(r, k);
        for (std::size_t c = k + 1; c < p; ++c) {
            double dot = 0;
            for (std::size_t r = k; r < n; ++r) dot += at(r, k) * at(r, c);
            const double f = 2.0 * dot / vv;
            for (std::size_t r = k; r < n; ++r) at(r, c) -= f * at(r, k);
        }
        double dot = 0;
        for (std::size_t r = k; r < n; ++r) dot += at(r, k) * qty[r];
        const double f = 2.0 * dot / vv;
        for (std::size_t r = k; r < n; ++r) qty[r] -= f * at(r, k);
        // The slot (k, k) of a now holds the first element of v, so R's diagonal has to be kept
        // apart.
        diagonal[k] = alpha;
        largest_diagonal = std::max(largest_diagonal, std::abs(alpha));
    }
    // Rank: a diagonal of R negligible beside the largest.
    for (std::size_t k = 0; k < p; ++k) {
        // The limit grows with the row count: with n = 100, a diagonal up to 1e-11 of the largest
        // counts as zero. Testing here keeps such divisors out of both substitutions below.
        if (std::abs(diagonal[k]) <= largest_diagonal * 1e-13 * static_cast<double>(n)) return fit;
    }
    // R b = (Q'y)[0..p), R's diagonal in `diagonal`, above it in a.
    std::vector<double> b(p);
    // Goes from the last coefficient to the first, as each needs those after it. Decrementing
    // inside the test lets the unsigned k reach 0 and stop.
    for (std::size_t k = p; k-- > 0;) {
        double sum = qty[k];
        for (std::size_t c = k + 1; c < p; ++c) sum -= at(k, c) * b[c];
        b[k] = sum / diagonal[k];
    }
    fit.coefficients = b;
    fit.residuals.resize(n);
    fit.leverages.resize(n);
    std::vector<double> z(p);
    for (std::size_t r = 0; r < n; ++r) {
        double predicted = 0;
        for (std::size_t c = 0; c < p; ++c) predicted += x.at(r, c) * b[c];
        fit.residuals[r] = y[r] - predicted;
        fit.sse += fit.residuals[r] * fit.residuals[r];
        // h = |R^-T x_r|^2: forward substitution with R'.
        double h = 0;
        for (std::size_t k = 0; k < p; ++k) {
            double sum = x.at(r, k);
            // X'X equals R'R, so the leverage needs R but not Q. Reading at(c, k) walks down a
            // column of R, which is a row of R'.
            for (std::size_t c = 0; c < k; ++c) sum -= at(c, k) * z[c];
            z[k] = sum / diagonal[k];
            h += z[k] * z[k];
        }
        fit.leverages[r] = h;
    }
    fit.solved = true;
    return fit;
}

double ScaledConditionNumber(const Design& x) {
    const std::size_t n = x.rows;
    const std::size_t p = x.columns;
    constexpr double kInfinite = std::numeric_limits<double>::infinity();
    if (p == 0 || n < p) return kInfinite;
    // Columns, each scaled to unit length.
    std::vector<std::vector<double>> columns(p, std::vector<double>(n));
    for (std::size_t c = 0; c < p; ++c) {
        double norm = 0;
        for (std::size_t r = 0; r < n; ++r) norm = std::hypot(norm, x.at(r, c));
        if (norm == 0) return kInfinite;
        for (std::size_t r = 0; r < n; ++r) columns[c][r] = x.at(r, c) / norm;
    }
    // One-sided Jacobi: rotate pairs of columns until all are orthogonal; the singular
    // values are then the columns' lengths.
    for (int sweep = 0; sweep < 60; ++sweep) {
        bool rotated = false;
        for (std::size_t i = 0; i + 1 < p; ++i) {
            for (std::size_t j = i + 1; j < p; ++j) {
                double alpha = 0, beta = 0, gamma = 0;
                for (std::size_t r = 0; r < n; ++r) {
                    alpha += columns[i][r] * columns[i][r];
                    beta += columns[j][r] * columns[j][r];
                    gamma += columns[i][r] * columns[j][r];
                }
                // The limit is relative to the two lengths. It also passes over gamma = 0, which
                // would be a divisor below.
                if (std::abs(gamma) <= 1e-15 * std::sqrt(alpha * beta)) continue;
                rotated = true;
                const double zeta = (beta - alpha) / (2.0 * gamma);
                // The smaller root of t^2 + 2 zeta t - 1 = 0, a turn of at most 45 degrees. Two
                // unit columns with gamma 0.5 give zeta 0, t 1 and c = s = 0.707; their squared
                // lengths become 0.5 and 1.5, so a design of just these two has the condition
                // number sqrt(3).
                const double t = std::copysign(1.0, zeta) / (std::abs(zeta) + std::sqrt(1.0 + zeta * zeta));
                const double c = 1.0 / std::sqrt(1.0 + t * t);
                const double s = c * t;
                for (std::size_t r = 0; r < n; ++r) {
                    const double u = columns[i][r];
                    const double v = columns[j][r];
                    columns[i][r] = c * u - s * v;
                    columns[j][r] = s * u + c * v;
                }
            }
        }
        if (!rotated) break;
    }
    double largest = 0;
    double smallest = kInfinite;
    for (const auto& column : columns) {
        double norm = 0;
        for (double v : column) norm = std::hypot(norm, v);
        largest = std::max(largest, norm);
        smallest = std::min(smallest, norm);
    }
    return smallest > 0 ? largest / smallest : kInfinite;
}

}  // namespace kuvo3::calibration
