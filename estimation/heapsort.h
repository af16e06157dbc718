#pragma once

#include <cstdint>
#include <span>

#include "common/user_interface.h"

namespace kuvo3 {

// Orders idx so that values ascend through it, without moving the values: the system's
// indirect heapsort with its fixed comparisons and tie-breaks. Positions are 1-based:
// position k of `values` and `idx` is element k - 1 of the span. On a bounds or overflow
// fault it stops and shows "Error in Heapsort, l is " followed by l. n <= 1 shows nothing.
void Heapsort(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui);

}  // namespace kuvo3
