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

// Which position and height the first echo of a pulse gets, decided by the difference
// of its two distance values.
enum class FirstEcho : std::uint8_t {
    Last,              // not trusted: the last echo stands for it
    Own,               // its own position, with its height above the terrain
    OwnWithoutHeight,  // its own position and no height (-40 <= d <= -3, or d = 40)
};

inline FirstEcho FirstEchoOf(const RawPulse& raw) {
    // Range differences that decide the first echo (metres of distance value).
    constexpr float kNearEchoes = 3.0F;
    constexpr float kFarEchoes = 40.0F;
    // The distance values' difference, formed in double and rounded to single.
    const float d = ToSingle(static_cast<double>(raw.last_range) - static_cast<double>(raw.first_range));
    const float size = std::fabs(d);
    const bool untrusted = (size < kNearEchoes) | (size > kFarEchoes);
    const bool own = (d >= kNearEchoes) & (d < kFarEchoes);
    return untrusted ? FirstEcho::Last : own ? FirstEcho::Own : FirstEcho::OwnWithoutHeight;
}

// The heights of NormalizePulseWith alone (the first 0 where it has none), with the same messages in the same order.
template <class Show>
EchoHeights NormalizeHeightsWith(const RawPulse& raw, const TerrainModel& model, Show&& show) {
    // The elevation z above the terrain at (x, y): the difference in double, stored as single;
    // every terrain lookup is its own call (with its message), and `found` says whether
    // it found the ground.
    const auto above_terrain = [&](float z, double x, double y, bool& found) {
        double ground = 0;
        found = ZmodelCellHeight(model, x, y, ground);
        if (!found) show(NormalizationMessage::OutsideZmodel);
        return ToSingle(static_cast<double>(z) - ground);
    };

    EchoHeights heights;
    if (raw.last_z < 0.0F) show(NormalizationMessage::NegativeLastEcho);
    bool found = false;
    heights.last = above_terrain(raw.last_z, raw.last_x, raw.last_y, found);
    switch (FirstEchoOf(raw)) {
        case FirstEcho::Last:
            // The last echo looked up again: the same height, and the same message again.
            heights.first = heights.last;
            if (!found) show(NormalizationMessage::OutsideZmodel);
            break;
        case FirstEcho::Own:
            heights.first = above_terrain(raw.first_z, raw.first_x, raw.first_y, found);
            break;
        case FirstEcho::OwnWithoutHeight:
            break;
    }
    return heights;
}

// NormalizePulse with its messages handed to show(NormalizationMessage) as they occur,
// in the order the user would see them. The computation proper.
template <class Show>
Pulse NormalizePulseWith(const RawPulse& raw, const TerrainModel& model, Show&& show) {
    const bool own_first = FirstEchoOf(raw) != FirstEcho::Last;
    Pulse pulse;
    pulse.last_x = raw.last_x;
    pulse.last_y = raw.last_y;
    pulse.last_z = raw.last_z;
    pulse.first_x = own_first ? raw.first_x : raw.last_x;
    pulse.first_y = own_first ? raw.first_y : raw.last_y;
    pulse.first_z = own_first ? raw.first_z : raw.last_z;
    const EchoHeights heights = NormalizeHeightsWith(raw, model, show);
    pulse.last_h = heights.last;
    pulse.first_h = heights.first;
    return pulse;
}

// The messages that normalising `raw` shows, handed to show(NormalizationMessage) in the
// order NormalizePulseWith hands them, without computing a height. `first` is
// FirstEchoOf(raw), `box` InnerBoxOf(model).
template <class Show>
void ShowNormalizationMessages(const RawPulse& raw, FirstEcho first, const TerrainModel& model,
                               const ZmodelInnerBox& box, Show&& show) {
    if (raw.last_z < 0.0F) show(NormalizationMessage::NegativeLastEcho);
    const bool last_holds = ZmodelCellHolds(model, box, raw.last_x, raw.last_y);
    if (!last_holds) show(NormalizationMessage::OutsideZmodel);
    if (first == FirstEcho::Last) {
        // The last echo's position is looked up a second time.
        if (!last_holds) show(NormalizationMessage::OutsideZmodel);
    } else if (first == FirstEcho::Own) {
        if (!ZmodelCellHolds(model, box, raw.first_x, raw.first_y)) show(NormalizationMessage::OutsideZmodel);
    }
}

// Whether normalising `raw` surely shows no message: a last elevation not below 0 and
// echoes inside `box` (InnerBoxOf the model), where they are looked up; without a branch.
// Most pulses are such; ShowNormalizationMessages judges the others. `first` is
// FirstEchoOf(raw).
inline bool ShowsNoNormalizationMessage(const RawPulse& raw, FirstEcho first, const ZmodelInnerBox& box) {
    const bool last_inside = box.Holds(raw.last_x, raw.last_y);
    const bool first_inside = box.Holds(raw.first_x, raw.first_y);
    return static_cast<bool>(!(raw.last_z < 0.0F) & last_inside & ((first != FirstEcho::Own) | first_inside));
}

// Turns a raw pulse into a normalised one: heights above the terrain for both echoes,
// with the first echo chosen by the difference of the distance values. Shows "!" for a
// last echo below elevation 0; every terrain lookup is its own call. Allocates nothing.
Pulse NormalizePulse(const RawPulse& raw, const TerrainModel& model, UserInterface& ui);

}  // namespace kuvo3
