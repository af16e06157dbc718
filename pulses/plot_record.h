#pragma once

#include <cmath>
#include <cstdint>

#include "pulses/pulse.h"

namespace kuvo3 {

// The plot radius in metres.
inline constexpr double kPlotRadius = 11.28;

// How far from a plot's centre an index is searched for its pulses: a margin far above any
// rounding of the centre's coordinates, so that no pulse within the radius is missed.
inline constexpr double kPlotSearchReach = kPlotRadius + 0.5;

// The pulses gathered for one plot number during a run.
struct PlotRecord {
    std::int32_t pulse_count = 0;
    std::int32_t first_count = 0;  // entries with first_in_sample set
    std::int32_t last_count = 0;   // entries with last_in_sample set
    Pulses pulse_list;             // the filed pulses, in filing order
};

// Squares of the radius a millionth of a metre either side: a square of the distance
// below the first has its root below the radius, one above the second above it, so the
// root itself is needed only within a hair of the rim (or for a NaN). Same answer.
inline constexpr double kSurelyInsideSquare = (kPlotRadius - 1e-6) * (kPlotRadius - 1e-6);
inline constexpr double kSurelyOutsideSquare = (kPlotRadius + 1e-6) * (kPlotRadius + 1e-6);

// True when (x, y) lies strictly within the plot radius of the centre: the distance in
// double precision, by its square root.
inline bool InsidePlot(double x, double y, double centre_x, double centre_y) {
    const double dx = x - centre_x;
    const double dy = y - centre_y;
    const double square = dx * dx + dy * dy;
    const bool inside = square < kSurelyInsideSquare;
    const bool decided = inside | (square > kSurelyOutsideSquare);
    return inside | (!decided && std::sqrt(square) < kPlotRadius);
}

// The record number that a plot number selects: the nearest whole number, halves to even.
double PlotRecordNumber(double plot_number);

// Files `pulse` in `record` when its first or last echo lies strictly within 11.28 m of
// (centre_x, centre_y): a last echo inside marks it for the first-echo sample, a first
// echo inside for the last-echo sample.
void AddPulseToPlot(PlotRecord& record, double centre_x, double centre_y, const Pulse& pulse);

}  // namespace kuvo3
