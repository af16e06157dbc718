#include "estimation/heapsort.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/rounding.h"

namespace kuvo3 {
namespace {

// Every access and integer step of the sort goes through these checks; each returns
// false when the position lies outside its array or the step leaves 32-bit range.

bool InRange(std::int32_t position, std::size_t size) {
    return position >= 1 && static_cast<std::size_t>(position) <= size;
}

bool ReadIndex(std::span<std::int32_t> idx, std::int32_t position, std::int32_t& out) {
    if (!InRange(position, idx.size())) return false;
    out = idx[static_cast<std::size_t>(position - 1)];
    return true;
}

bool WriteIndex(std::span<std::int32_t> idx, std::int32_t position, std::int32_t value) {
    if (!InRange(position, idx.size())) return false;
    idx[static_cast<std::size_t>(position - 1)] = value;
    return true;
}

bool ReadValue(std::span<const float> values, std::int32_t position, float& out) {
    if (!InRange(position, values.size())) return false;
    out = values[static_cast<std::size_t>(position - 1)];
    return true;
}

// The value that idx(position) points to.
bool ValueAt(std::span<const float> values, std::span<std::int32_t> idx, std::int32_t position, float& out) {
    std::int32_t t = 0;
    return ReadIndex(idx, position, t) && ReadValue(values, t, out);
}

bool Add(std::int32_t a, std::int32_t b, std::int32_t& out) {
    const std::int64_t sum = std::int64_t{a} + std::int64_t{b};
    if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(sum);
    return true;
}

bool Twice(std::int32_t a, std::int32_t& out) { return Add(a, a, out); }

// The sort proper. Returns false at the first failed check; `l` then holds the value
// that the message names.
bool SortIndices(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, std::int32_t& l) {
    // Step 1: the identity order.
    for (std::int32_t k = 1; k <= n;) {
        if (!WriteIndex(idx, k, k)) return false;
        if (k == n) break;
        if (!Add(k, 1, k)) return false;
    }
    // A single value is already in order; nothing is left to sort.
    if (n <= 1) return true;

    // Step 2: the heap-building counter starts at n / 2 + 1, rounded halves to even.
    const auto start = ToInt32HalfEven(static_cast<double>(n) / 2.0 + 1.0);
    if (!start) return false;
    l = *start;
    std::int32_t e = n;

    for (;;) {
        std::int32_t t = 0;
        float v = 0;
        if (l > 1) {
            if (!Add(l, -1, l)) return false;
            if (!ReadIndex(idx, l, t) || !ReadValue(values, t, v)) return false;
        } else {
            if (!ReadIndex(idx, e, t) || !ReadValue(values, t, v)) return false;
            std::int32_t top = 0;
            if (!ReadIndex(idx, 1, top) || !WriteIndex(idx, e, top)) return false;
            if (!Add(e, -1, e)) return false;
            if (e == 1) return WriteIndex(idx, 1, t);
        }

        std::int32_t i = l;
        std::int32_t j = 0;
        if (!Twice(l, j)) return false;
        while (j <= e) {
            if (j < e) {
                std::int32_t right = 0;
                float left_value = 0;
                float right_value = 0;
                if (!Add(j, 1, right)) return false;
                if (!ValueAt(values, idx, j, left_value) || !ValueAt(values, idx, right, right_value)) return false;
                if (left_value < right_value) j = right;
            }
            float child_value = 0;
            if (!ValueAt(values, idx, j, child_value)) return false;
            if (v < child_value) {
                std::int32_t child = 0;
                if (!ReadIndex(idx, j, child) || !WriteIndex(idx, i, child)) return false;
                i = j;
                if (!Twice(j, j)) return false;
            } else {
                if (!Add(e, 1, j)) return false;
            }
        }
        if (!WriteIndex(idx, i, t)) return false;
    }
}

// The same sort for the case where no check can fail: every position it reaches lies
// within both arrays and no step leaves 32-bit range. Same order of moves, so the same
// result. Each heap position keeps the value its index points to beside the index (moved
// with it), so a comparison reads no value through an index, and the larger child is
// picked without a branch.
//
// Taking the heap's top off, the sift of the value from the end follows the path of
// larger children until it meets one that is not larger than the value. When no value is
// a NaN the heap holds its order along that path (each value at least as large as the
// next), so the same place is found from the bottom: every child on the path moves up to
// the leaf, then those not larger than the value move back down from the leaf. That
// leaves the path exactly as the sift leaves it, with one unpredictable test per level
// fewer. With a NaN among the values the sift itself is kept.
void SortIndicesUnchecked(std::int32_t n, const float* values, std::int32_t* idx, std::vector<float>& keys) {
    for (std::int32_t k = 1; k <= n; ++k) idx[k - 1] = k;
    if (n <= 1) return;
    // keys[p - 1] is values[idx[p - 1] - 1]; one more slot so that a right child can be
    // read before it is known to exist.
    keys.assign(values, values + n);
    keys.push_back(0.0F);
    float* key = keys.data();
    bool ordered_path = true;
    for (std::int32_t k = 0; k < n; ++k) ordered_path &= !std::isnan(key[k]);

    // The larger child of position i (1-based) when i has two, else its only child.
    const auto larger_child = [&](std::int32_t i, std::int32_t e) {
        const std::int32_t j = 2 * i;
        return j + static_cast<std::int32_t>((j < e) & (key[j - 1] < key[j]));
    };
    // The sift proper: down from position l while the larger child holds a larger value.
    const auto sift = [&](std::int32_t l, std::int32_t e, std::int32_t t, float v) {
        std::int32_t i = l;
        while (2 * i <= e) {
            const std::int32_t j = larger_child(i, e);
            const float child = key[j - 1];
            if (!(v < child)) break;
            idx[i - 1] = idx[j - 1];
            key[i - 1] = child;
            i = j;
        }
        idx[i - 1] = t;
        key[i - 1] = v;
    };

    // Building the heap.
    std::int32_t l = *ToInt32HalfEven(static_cast<double>(n) / 2.0 + 1.0);
    while (l > 1) {
        --l;
        sift(l, n, idx[l - 1], key[l - 1]);
    }
    // Taking the top off, one position at a time.
    for (std::int32_t e = n; e > 1;) {
        const std::int32_t t = idx[e - 1];
        const float v = key[e - 1];
        idx[e - 1] = idx[0];
        key[e - 1] = key[0];
        --e;
        if (e == 1) {
            idx[0] = t;
            key[0] = v;
            return;
        }
        if (!ordered_path) {
            sift(1, e, t, v);
            continue;
        }
        std::int32_t i = 1;
        while (2 * i <= e) {
            const std::int32_t j = larger_child(i, e);
            idx[i - 1] = idx[j - 1];
            key[i - 1] = key[j - 1];
            i = j;
        }
        // Back down from the leaf what the sift would not have moved up.
        while (i > 1 && !(v < key[i / 2 - 1])) {
            idx[i - 1] = idx[i / 2 - 1];
            key[i - 1] = key[i / 2 - 1];
            i /= 2;
        }
        idx[i - 1] = t;
        key[i - 1] = v;
    }
}

// True when the unchecked sort cannot fault: n fits both arrays and 2n stays in range.
bool NoCheckCanFail(std::int32_t n, std::size_t values, std::size_t indices) {
    constexpr std::int32_t kLargestSafe = (1 << 30) - 1;
    return n >= 0 && n <= kLargestSafe && static_cast<std::size_t>(n) <= values &&
           static_cast<std::size_t>(n) <= indices;
}

}  // namespace

void Heapsort(std::int32_t n, std::span<const float> values, std::span<std::int32_t> idx, UserInterface& ui) {
    if (NoCheckCanFail(n, values.size(), idx.size())) {
        std::vector<float> keys;
        SortIndicesUnchecked(n, values.data(), idx.data(), keys);
        return;
    }
    std::int32_t l = 0;
    if (!SortIndices(n, values, idx, l)) {
        ui.ShowMessage("Error in Heapsort, l is " + std::to_string(l));
    }
}

}  // namespace kuvo3
