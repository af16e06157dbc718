#pragma once

#include <cstddef>

namespace kuvo3 {

// Asks the C library to hand blocks of 64 KiB and more back to the system as soon as they
// are freed, instead of keeping them in its per-thread pools. The estimation run frees
// many blocks of about 100 KiB on another thread than the one that made them (the heights
// that plots' circles filed, waiting in the tile cache); kept in pools they raise the
// process's peak well above what the cache's budget allows. A front calls this once at
// its start; it changes no result.
void ReleaseLargeBlocksPromptly();

// The same from 1 MiB on, for a run whose threads keep their working memory from task to
// task (a map made alone): the smaller blocks that the GeoTIFF writer makes and frees for
// every block it writes (buffers, compressors) and a row's pixels are then reused instead
// of being taken fresh from the system each time, which is costly.
void ReleaseMegabyteBlocksPromptly();

// Tells the system that the 2 MiB-aligned pages inside [data, data + bytes) may be huge
// pages: a large block filled once then takes one page fault per 2 MiB instead of 512. A
// hint only; nothing changes where the system does not take it.
void AdviseHugePages(void* data, std::size_t bytes);

// Has the system make the whole pages inside [data, data + bytes) present and writable
// at once, where a block about to be filled would otherwise take a page fault per page.
// A hint only: without it the pages come as they are first written.
void PrefaultForWriting(void* data, std::size_t bytes);

}  // namespace kuvo3
