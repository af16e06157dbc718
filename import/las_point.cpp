/*
 * Decodes one raw point record into scaled coordinates and pulse fields, choosing between two byte
 * layouts by the header's point format.
 */
#include "import/las_point.h"

#include "import/byte_fields.h"

namespace kuvo3::import {

// Nothing is bounds-checked here: reads end at byte 28 in the older layout and 30 in the newer,
// the least lengths ParseLasHeader demands.
LasPoint ParseLasPoint(const unsigned char* record, const LasHeader& header) {
    LasPoint p;
    p.x = static_cast<double>(ReadI32(record + 0)) * header.scale[0] + header.offset[0];
    p.y = static_cast<double>(ReadI32(record + 4)) * header.scale[1] + header.offset[1];
    p.z = static_cast<double>(ReadI32(record + 8)) * header.scale[2] + header.offset[2];
    const std::uint8_t returns = ReadU8(record + 14);
    // Return 1 of 2 is 0x21 here, in four-bit halves, but 0x11 in the older three-bit fields.
    if (header.point_format >= 6) {
        p.return_number = returns & 0x0FU;
        p.number_of_returns = static_cast<std::uint8_t>(returns >> 4);
        p.scanner_channel = static_cast<std::uint8_t>((ReadU8(record + 15) >> 4) & 0x03U);
        p.classification = ReadU8(record + 16);
        p.point_source_id = ReadU16(record + 20);
        p.gps_time = ReadF64(record + 22);
    } else {
        p.return_number = returns & 0x07U;
        p.number_of_returns = static_cast<std::uint8_t>((returns >> 3) & 0x07U);
        // The upper three bits are flags, not class.
        p.classification = ReadU8(record + 15) & 0x1FU;
        p.point_source_id = ReadU16(record + 18);
        p.gps_time = ReadF64(record + 20);
    }
    return p;
}

}  // namespace kuvo3::import
