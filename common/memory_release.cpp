#include "common/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kuvo3 {

void ReleaseLargeBlocksPromptly() {
#if defined(__GLIBC__)
    constexpr int kLargeBlockBytes = 64 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
#endif
}

}  // namespace kuvo3
