#include "pulses/normalize_pulse.h"

#include <cmath>

#include "common/rounding.h"
#include "terrain/zmodel_height.h"

namespace kuvo3 {
namespace {

// Range differences that decide the first echo (metres of distance value).
constexpr float kNearEchoes = 3.0F;
constexpr float kFarEchoes = 40.0F;

// The elevation z above the terrain at (x, y): the difference in double, stored as single.
float HeightAboveTerrain(float z, double x, double y, const TerrainModel& model, UserInterface& ui) {
    return ToSingle(static_cast<double>(z) - ZmodelHeight(model, x, y, ui));
}

}  // namespace

Pulse NormalizePulse(const RawPulse& raw, const TerrainModel& model, UserInterface& ui) {
    Pulse pulse;
    pulse.last_x = raw.last_x;
    pulse.last_y = raw.last_y;
    pulse.last_z = raw.last_z;
    pulse.first_x = raw.first_x;
    pulse.first_y = raw.first_y;
    pulse.first_z = raw.first_z;

    if (raw.last_z < 0.0F) ui.ShowMessage(kNegativeLastEchoMessage);

    pulse.last_h = HeightAboveTerrain(pulse.last_z, pulse.last_x, pulse.last_y, model, ui);

    // The distance values' difference, formed in double and rounded to single.
    const float d = ToSingle(static_cast<double>(raw.last_range) - static_cast<double>(raw.first_range));
    if (std::fabs(d) < kNearEchoes || std::fabs(d) > kFarEchoes) {
        // The first echo is not trusted: the last echo stands for it.
        pulse.first_x = raw.last_x;
        pulse.first_y = raw.last_y;
        pulse.first_z = raw.last_z;
        pulse.first_h = HeightAboveTerrain(pulse.first_z, pulse.first_x, pulse.first_y, model, ui);
    } else if (d >= kNearEchoes && d < kFarEchoes) {
        pulse.first_h = HeightAboveTerrain(pulse.first_z, pulse.first_x, pulse.first_y, model, ui);
    }
    // Otherwise (-40 <= d <= -3, or d = 40) the first echo keeps its record and no height.
    return pulse;
}

}  // namespace kuvo3
