/*
 * Streams a tile file front to back: a count, then that many fixed-size records, passed to the
 * caller's sink in blocks that reuse one buffer. Read does the work and returns its failures as
 * values, while ReadTileRecords around it turns std::bad_alloc, whether from the buffer or from
 * the sink, into a failure too. A sink may already have been given part of the records when a
 * failure comes, so what it gathered counts only once the count is returned.
 */
#include "pulses/tile_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "common/file_descriptor.h"
#include "common/system_paths.h"
#include "pulses/raw_pulse.h"
#include "pulses/tile_record.h"

namespace kuvo3 {
namespace {

constexpr std::size_t kBlockRecords = kTileBlockRecords;

Failure CannotRead(const std::filesystem::path& path) {
    return Failure{"Cannot read the pulse tile " + DisplayPath(path) + "."};
}

Failure TooShort(const std::filesystem::path& path, std::uint64_t held, std::int32_t count, std::uint64_t needed) {
    return Failure{"The pulse tile " + DisplayPath(path) + " is too short: it holds " + std::to_string(held) +
                   " bytes, its count of " + std::to_string(count) + " pulses needs " + std::to_string(needed) + "."};
}

Result<std::int32_t> Read(const std::filesystem::path& path, std::vector<unsigned char>& buffer,
                          const TileRecordSink& sink) {
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!file.open()) return CannotRead(path);
    struct stat status {};
    // Only a regular file has a size that can be held against the count below.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return CannotRead(path);
    const auto size = static_cast<std::uint64_t>(status.st_size);

    unsigned char head[kTileCountBytes] = {};
    const std::int64_t head_read = ReadFully(file.get(), head, kTileCountBytes);
    if (head_read < 0) return CannotRead(path);
    if (static_cast<std::size_t>(head_read) < kTileCountBytes) {
        return Failure{"The pulse tile " + DisplayPath(path) + " is too short: it holds " +
                       std::to_string(head_read) + " bytes, fewer than the 4 bytes of its pulse count."};
    }
    const std::int32_t count = ReadInt32(head);
    if (count < 0) {
        return Failure{"The pulse tile " + DisplayPath(path) + " has a negative pulse count (" +
                       std::to_string(count) + ")."};
    }
    const auto records = static_cast<std::size_t>(count);
    // Formed in 64 bits: the largest count, 2147483647, needs 214748364704 bytes.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(kTileCountBytes) + static_cast<std::uint64_t>(kRawPulseBytes) * records;
    // Checked before the sink starts, so a wrong count cannot make it reserve room for records the
    // file does not hold. A longer file passes, and its extra bytes are not read.
    if (size < needed) return TooShort(path, size, count, needed);

    sink.start(count);
    const std::size_t block_records = records < kBlockRecords ? records : kBlockRecords;
    if (buffer.size() < block_records * kRawPulseBytes) buffer.resize(block_records * kRawPulseBytes);
    std::uint64_t held = kTileCountBytes;
    for (std::size_t done = 0; done < records;) {
        // 2500 records come as blocks of 1024, 1024 and 452; a count of 0 gives no block at all.
        const std::size_t take = records - done < block_records ? records - done : block_records;
        const std::int64_t got = ReadFully(file.get(), buffer.data(), take * kRawPulseBytes);
        if (got < 0) return CannotRead(path);
        // Counts what was really read, the count's own bytes included, so that the failure below
        // gives the length the file turned out to have.
        held += static_cast<std::uint64_t>(got);
        if (static_cast<std::size_t>(got) < take * kRawPulseBytes) return TooShort(path, held, count, needed);
        sink.block(buffer.data(), take);
        done += take;
    }
    return count;
}

}  // namespace

std::string OutOfMemoryForTile(const std::filesystem::path& path) {
    return "There is not enough memory to read the pulse tile " + DisplayPath(path) + ".";
}

Result<std::int32_t> ReadTileRecords(const std::filesystem::path& path, std::vector<unsigned char>& buffer,
                                     const TileRecordSink& sink) {
    try {
        return Read(path, buffer, sink);
    } catch (const std::bad_alloc&) {
        return Failure{OutOfMemoryForTile(path)};
    }
}

}  // namespace kuvo3
