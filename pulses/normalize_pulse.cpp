/*
 * Runs the shared normalisation template, showing each message to the user as soon as it arises.
 */
#include "pulses/normalize_pulse.h"

namespace kuvo3 {

Pulse NormalizePulse(const RawPulse& raw, const TerrainModel& model, UserInterface& ui) {
    return NormalizePulseWith(raw, model,
                              [&ui](NormalizationMessage kind) { ui.ShowMessage(NormalizationMessageText(kind)); });
}

}  // namespace kuvo3
