#pragma once

#include "common/user_interface.h"
#include "pulses/pulse.h"
#include "pulses/raw_pulse.h"
#include "terrain/zmodel.h"

namespace kuvo3 {

inline constexpr const char* kNegativeLastEchoMessage = "!";

// Turns a raw pulse into a normalised one: heights above the terrain for both echoes,
// with the first echo chosen by the difference of the distance values. Shows "!" for a
// last echo below elevation 0; every terrain lookup is its own call. Allocates nothing.
Pulse NormalizePulse(const RawPulse& raw, const TerrainModel& model, UserInterface& ui);

}  // namespace kuvo3
