#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/large_block.h"

namespace kuvo3 {

// The ordinary allocator, except that elements made without a value are left as they
// come: resize() does not zero what it adds, so that a large array that is filled right
// away (a tile's columns, the terrain grid) is written once, not twice. Whoever grows an
// array this way fills it. Arrays of about a whole number of 2 MiB are large blocks (huge
// pages where the system gives them).
template <class T>
struct FillLaterAllocator : std::allocator<T> {
    using value_type = T;

    FillLaterAllocator() = default;
    template <class U>
    FillLaterAllocator(const FillLaterAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

    template <class U>
    struct rebind {
        using other = FillLaterAllocator<U>;
    };

    T* allocate(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (!IsLargeBlock(n * sizeof(T))) return std::allocator<T>::allocate(n);
        return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
    }
    void deallocate(T* at, std::size_t n) noexcept {
        if (!IsLargeBlock(n * sizeof(T))) return std::allocator<T>::deallocate(at, n);
        FreeLargeBlock(at, n * sizeof(T));
    }

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

template <class T, class U>
bool operator==(const FillLaterAllocator<T>&, const FillLaterAllocator<U>&) noexcept {
    return true;
}

// A vector for large arrays that are filled as they are grown.
template <class T>
using LargeVector = std::vector<T, FillLaterAllocator<T>>;

}  // namespace kuvo3
