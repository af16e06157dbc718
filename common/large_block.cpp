/*
 * Maps and unmaps memory in whole, aligned huge pages. The caller keeps the byte count, since
 * freeing recomputes the mapped length from it.
 */
#include "common/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace kuvo3 {
namespace {

constexpr std::uintptr_t kHugePage = kHugePageBytes;

std::size_t WholePages(std::size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    const std::size_t length = WholePages(bytes);
    // Rounding up can wrap to a small number, and the spare page added below could wrap too.
    if (length < bytes || length > SIZE_MAX - kHugePage) throw std::bad_alloc();
    // Mapped with a huge page's room to spare, then trimmed to the aligned part.
    const std::size_t mapped = length + kHugePage;
    void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(map);
    // With length 2 MiB and a map at 3 MiB, the map ends at 7; aligned is 4 and end is 6, so 3 to
    // 4 and 6 to 7 are given back.
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(map, aligned - start);
    const std::uintptr_t end = aligned + length;
    if (start + mapped > end) ::munmap(reinterpret_cast<void*>(end), start + mapped - end);
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) ::munmap(block, WholePages(bytes));
}

}  // namespace kuvo3
