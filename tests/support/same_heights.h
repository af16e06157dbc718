#pragma once

#include <cmath>
#include <span>

namespace kuvo3::testing {

// Whether two samples hold the same heights in the same order (a NaN matching a NaN).
inline bool SameHeights(std::span<const float> a, std::span<const float> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    }
    return true;
}

}  // namespace kuvo3::testing
