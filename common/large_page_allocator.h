#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kuvo3 {

// An allocator for large, short-lived arrays (a tile's columns): blocks of 1 MiB and
// more are aligned to 2 MiB and offered to the kernel as huge pages where it allows,
// so that first touching them costs one fault per 2 MiB instead of one per 4 KiB.
// Smaller blocks come from the ordinary allocator.
template <class T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

    static constexpr std::size_t kLarge = std::size_t{1} << 20;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    static std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLarge) return std::allocator<T>().allocate(n);
        void* block = std::aligned_alloc(kHugePage, Rounded(bytes));
        if (block == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        ::madvise(block, Rounded(bytes), MADV_HUGEPAGE);  // a hint: refused, it changes nothing
#endif
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t n) noexcept {
        if (n * sizeof(T) < kLarge) {
            std::allocator<T>().deallocate(block, n);
        } else {
            std::free(block);
        }
    }

    template <class U>
    bool operator==(const LargePageAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector whose large blocks come in huge pages.
template <class T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace kuvo3
