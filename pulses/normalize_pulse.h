#pragma once

#include <cmath>
#include <cstdint>

#include "common/rounding.h"
#include "common/user_interface.h"
#include "pulses/pulse.h"
#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"
#include "terrain/zmodel_height.h"

namespace kuvo3 {

inline constexpr const char* kNegativeLastEchoMessage = "!";

// A message that normalising a pulse shows: "!" or "Point falls outside Zmodel!".
enum class NormalizationMessage : std::uint8_t { NegativeLastEcho, OutsideZmodel };

// The text of a normalisation message.
inline const char* NormalizationMessageText(NormalizationMessage kind) {
    return kind == NormalizationMessage::NegativeLastEcho ? kNegativeLastEchoMessage : kOutsideZmodelMessage;
}

// NormalizePulse with its messages handed to show(NormalizationMessage) as they occur,
// in the order the user would see them. The computation proper.
template <class Show>
Pulse NormalizePulseWith(const RawPulse& raw, const TerrainModel& model, Show&& show) {
    // Range differences that decide the first echo (metres of distance value).
    constexpr float kNearEchoes = 3.0F;
    constexpr float kFarEchoes = 40.0F;
    // The elevation z above the terrain at (x, y): the difference in double, stored as single;
    // every terrain lookup is its own call.
    const auto above_terrain = [&](float z, double x, double y) {
        double ground = 0;
        if (!ZmodelCellHeight(model, x, y, ground)) show(NormalizationMessage::OutsideZmodel);
        return ToSingle(static_cast<double>(z) - ground);
    };

    Pulse pulse;
    pulse.last_x = raw.last_x;
    pulse.last_y = raw.last_y;
    pulse.last_z = raw.last_z;
    pulse.first_x = raw.first_x;
    pulse.first_y = raw.first_y;
    pulse.first_z = raw.first_z;

    if (raw.last_z < 0.0F) show(NormalizationMessage::NegativeLastEcho);

    pulse.last_h = above_terrain(pulse.last_z, pulse.last_x, pulse.last_y);

    // The distance values' difference, formed in double and rounded to single.
    const float d = ToSingle(static_cast<double>(raw.last_range) - static_cast<double>(raw.first_range));
    if (std::fabs(d) < kNearEchoes || std::fabs(d) > kFarEchoes) {
        // The first echo is not trusted: the last echo stands for it.
        pulse.first_x = raw.last_x;
        pulse.first_y = raw.last_y;
        pulse.first_z = raw.last_z;
        pulse.first_h = above_terrain(pulse.first_z, pulse.first_x, pulse.first_y);
    } else if (d >= kNearEchoes && d < kFarEchoes) {
        pulse.first_h = above_terrain(pulse.first_z, pulse.first_x, pulse.first_y);
    }
    // Otherwise (-40 <= d <= -3, or d = 40) the first echo keeps its record and no height.
    return pulse;
}

// Turns a raw pulse into a normalised one: heights above the terrain for both echoes,
// with the first echo chosen by the difference of the distance values. Shows "!" for a
// last echo below elevation 0; every terrain lookup is its own call. Allocates nothing.
Pulse NormalizePulse(const RawPulse& raw, const TerrainModel& model, UserInterface& ui);

}  // namespace kuvo3
