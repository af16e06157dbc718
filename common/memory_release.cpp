#include "common/memory_release.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "common/large_block.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kuvo3 {
namespace {

// The whole pages of `page` bytes (a power of two) that lie inside [data, data + bytes):
// where they start, and their length (0 for none).
std::pair<void*, std::size_t> WholePagesInside(void* data, std::size_t bytes, std::uintptr_t page) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + bytes) & ~(page - 1);
    if (end <= first) return {nullptr, 0};
    return {reinterpret_cast<void*>(first), end - first};
}

// Has the C library map blocks of `bytes` and more on their own, handed back when freed.
void ReleaseBlocksPromptlyFrom(int bytes) {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, bytes);
#else
    (void)bytes;
#endif
}

}  // namespace

void ReleaseLargeBlocksPromptly() { ReleaseBlocksPromptlyFrom(64 * 1024); }

void ReleaseMegabyteBlocksPromptly() { ReleaseBlocksPromptlyFrom(1024 * 1024); }

void AdviseHugePages(void* data, std::size_t bytes) {
    if (const auto [first, length] = WholePagesInside(data, bytes, kHugePageBytes); length > 0) {
        ::madvise(first, length, MADV_HUGEPAGE);
    }
}

void PrefaultForWriting(void* data, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    if (const auto [first, length] = WholePagesInside(data, bytes, 4096); length > 0) {
        ::madvise(first, length, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace kuvo3
