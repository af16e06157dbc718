#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "estimation/height_statistics.h"
#include "maps/virtual_plot.h"
#include "pulses/plot_heights.h"

namespace kuvo3 {

// The bit flags of a map's quality layer (quality.tif); 0 is a pixel without doubt.
inline constexpr std::uint8_t kEdgeFlag = 1;          // the circle is not wholly inside tiles that exist
inline constexpr std::uint8_t kFewPulsesFlag = 2;     // fewer pulses than half the map's median
inline constexpr std::uint8_t kOpenLandFlag = 4;      // no first-echo height above kOpenLandHeight
inline constexpr std::uint8_t kImplausibleFlag = 8;   // an estimate that cannot be right

// A circle whose first echoes all lie at or below this height (m) is open land: the
// statistics' own limit of the heights that count as vegetation.
inline constexpr double kOpenLandHeight = kHeightThreshold;

// The flags one circle gives its pixel, and what open land's values mean. `whole_circle` is
// whether every tile the circle reaches could be read. On open land (first echoes, none
// above kOpenLandHeight) there are no trees: Vol, G and N are 0 and HGM and DGM have no
// value. Elsewhere an estimate is implausible when Vol, G or N is negative, when HGM lies
// above the circle's highest first echo, or when some estimates are empty and others not.
// A pixel without its centre's tile has no values and the edge flag.
// The circle is judged from the statistics of its record, whose first-echo sample holds
// the record's first-echo heights in filing order.
void JudgeCircle(PixelValues& values, const HeightStatistics& statistics, bool whole_circle);

// `flags` with the few-pulses flag judged afresh: set when `pulses` is below half of
// `median`, cleared otherwise.
std::uint8_t WithFewPulsesFlag(std::uint8_t flags, float pulses, double median);

// The median of the pixels' pulse counts (pixels without a count left out), from a count
// of pixels per number of pulses, so that it takes little memory whatever the map's size.
class PulseCountMedian {
public:
    void Add(double pulses);
    void Add(const PulseCountMedian& other);
    // The median; 0 without pixels.
    double Median() const;

private:
    std::map<double, std::int64_t> pixels_;
    std::int64_t total_ = 0;
};

// The number of pixels carrying each flag (1, 2, 4, 8 in that order).
struct QualityCounts {
    std::array<std::int64_t, 4> pixels{};
    void Add(std::uint8_t flags);
};

// Judges the few-pulses flag of a band of pixels' `flags` afresh against `median` from
// their `pulses` (the same pixels, the same order), and counts the flags into `counts`.
void JudgeFewPulses(std::span<float> flags, std::span<const float> pulses, double median, QualityCounts& counts);

}  // namespace kuvo3
