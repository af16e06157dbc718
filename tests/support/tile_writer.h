/*
 * Serialises pulses into one string, a 4-byte count followed by fixed-size records, copying field
 * by field so that the in-memory layout of RawPulse does not matter.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pulses/raw_pulse.h"

namespace kuvo3::testing {

// The bytes of a tile file holding `pulses` as given (no offset applied), little-endian.
inline std::string TileBytes(const std::vector<RawPulse>& pulses, std::int32_t count_override = -1) {
    std::string bytes(kTileCountBytes + kRawPulseBytes * pulses.size(), '\0');
    // Any override from 0 up replaces the count but not the records: 3 pulses with an override of
    // 5 give a header of 5 followed by three records.
    const std::int32_t count = count_override >= 0 ? count_override : static_cast<std::int32_t>(pulses.size());
    auto put = [&](std::size_t at, const void* value, std::size_t size) {
        // The test machines are little-endian, like the file format.
        std::memcpy(bytes.data() + at, value, size);
    };
    put(0, &count, 4);
    for (std::size_t i = 0; i < pulses.size(); ++i) {
        const std::size_t base = kTileCountBytes + kRawPulseBytes * i;
        const RawPulse& p = pulses[i];
        // Within an echo, z ends at byte 20 and the range starts at 24; the four bytes between
        // stay zero.
        put(base + kFirstEchoOffset + 0, &p.first_x, 8);
        put(base + kFirstEchoOffset + 8, &p.first_y, 8);
        put(base + kFirstEchoOffset + 16, &p.first_z, 4);
        put(base + kFirstEchoOffset + 24, &p.first_range, 4);
        put(base + kLastEchoOffset + 0, &p.last_x, 8);
        put(base + kLastEchoOffset + 8, &p.last_y, 8);
        put(base + kLastEchoOffset + 16, &p.last_z, 4);
        put(base + kLastEchoOffset + 24, &p.last_range, 4);
    }
    return bytes;
}

}  // namespace kuvo3::testing
