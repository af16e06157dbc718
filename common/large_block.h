#pragma once

#include <cstddef>
#include <cstdint>

namespace kuvo3 {

// The size of a huge page.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Blocks this large and larger are mapped from the system on their own, in whole huge
// pages of 2 MiB, when rounding them up to whole huge pages adds at most an eighth.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

// Whether a block of `bytes` is a large block.
constexpr bool IsLargeBlock(std::size_t bytes) {
    if (bytes < kLargeBlockBytes || bytes > SIZE_MAX - kHugePageBytes) return false;
    const std::size_t whole = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    return whole - bytes <= bytes / 8;
}

// A block of at least kLargeBlockBytes, mapped from the system in whole huge pages and
// aligned to one, with its pages advised to be huge: filling it takes one page fault per
// 2 MiB instead of 512, where the system takes the advice (fresh memory is costly to get
// page by page). At most a huge page less a byte is mapped beyond `bytes`. Throws
// std::bad_alloc when the system has no room.
void* AllocateLargeBlock(std::size_t bytes);

// Gives back a block from AllocateLargeBlock, of the same size.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

}  // namespace kuvo3
