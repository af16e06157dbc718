#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kuvo3 {

// The ordinary allocator, except that elements made without a value are left as they
// come: resize() does not zero what it adds, so that a large array that is filled right
// away (a tile's columns, the terrain grid) is written once, not twice. Whoever grows an
// array this way fills it.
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
