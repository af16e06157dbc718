#pragma once

#include <cstdint>

#include "import/las_header.h"

namespace kuvo3::import {

// The fields of one LAS point record that the import uses, coordinates scaled.
struct LasPoint {
    double x = 0;
    double y = 0;
    double z = 0;
    double gps_time = 0;
    std::uint16_t point_source_id = 0;
    std::uint8_t return_number = 0;
    std::uint8_t number_of_returns = 0;
    std::uint8_t classification = 0;
    std::uint8_t scanner_channel = 0;  // formats 6-10; 0 otherwise
};

// The LAS class of ground points.
inline constexpr std::uint8_t kGroundClass = 2;

// Parses one point record of `header`'s point format (record_length bytes at `record`).
// Formats 1, 3, 4 and 5 share the legacy layout; 6 to 10 the layout of LAS 1.4.
LasPoint ParseLasPoint(const unsigned char* record, const LasHeader& header);

}  // namespace kuvo3::import
