#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/result.h"

namespace kuvo3 {

// What a tile reader hands on: first the record count, then the records in blocks.
struct TileRecordSink {
    // Called once, with the validated count, before any block. May throw std::bad_alloc.
    std::function<void(std::int32_t count)> start;
    // Called for consecutive blocks of whole 100-byte records, in file order.
    std::function<void(const unsigned char* records, std::size_t count)> block;
};

// The records read at a time: about 100 KB, so that a block the kernel has just copied
// is still in the core's own cache while it is decoded (blocks of 800 KB decoded about a
// quarter slower), and enough that a read's own cost stays small beside its copying.
inline constexpr std::size_t kTileBlockRecords = 1024;

// Reads the tile file at `path` with plain reads in large blocks into `buffer` (grown
// once, reused between calls); never maps the file. Checks the count and the file's
// length first, and again as it reads: a file that shrinks meanwhile is "too short" with
// the bytes it held. A missing or unreadable file, a negative count, a short file and
// memory running out are failures whose texts name the file. Returns the count.
Result<std::int32_t> ReadTileRecords(const std::filesystem::path& path, std::vector<unsigned char>& buffer,
                                     const TileRecordSink& sink);

// The failure text for a tile that memory could not hold.
std::string OutOfMemoryForTile(const std::filesystem::path& path);

// ReadTileRecords into a gatherer of pulses: gatherer.Reserve(count) once, then
// gatherer.AddRecords(records, count) block by block. Memory running out, there or in the
// gatherer, is the failure naming the tile. Never throws.
template <class Gatherer>
Result<std::int32_t> GatherTileRecords(const std::filesystem::path& path, std::vector<unsigned char>& buffer,
                                       Gatherer& gatherer) {
    try {
        const TileRecordSink sink{[&](std::int32_t count) { gatherer.Reserve(static_cast<std::size_t>(count)); },
                                  [&](const unsigned char* records, std::size_t count) {
                                      gatherer.AddRecords(records, count);
                                  }};
        return ReadTileRecords(path, buffer, sink);
    } catch (const std::bad_alloc&) {
        return Failure{OutOfMemoryForTile(path)};
    }
}

}  // namespace kuvo3
