#include "import/point_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/system_paths.h"
#include "import/laz_decoder_path.h"

extern char** environ;

namespace kuvo3::import {
namespace {

constexpr std::size_t kBatchRecords = 65536;

std::string Name(const std::filesystem::path& path) { return DisplayPath(path); }

// Reads up to `size` bytes from `read_some` into `into`; returns the count read.
template <class ReadSome>
std::size_t ReadFull(unsigned char* into, std::size_t size, ReadSome read_some) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t got = read_some(into + done, size - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Parses records from any byte source into batches for the sink.
template <class ReadSome>
std::uint64_t PumpRecords(const LasHeader& header, ReadSome read_some, const PointBatchSink& sink) {
    const std::size_t length = header.record_length;
    std::vector<unsigned char> bytes(kBatchRecords * length);
    std::vector<LasPoint> points;
    points.reserve(kBatchRecords);
    std::uint64_t read = 0;
    while (read < header.point_count) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(kBatchRecords, header.point_count - read));
        const std::size_t got = ReadFull(bytes.data(), want * length, read_some) / length;
        points.clear();
        for (std::size_t i = 0; i < got; ++i) points.push_back(ParseLasPoint(bytes.data() + i * length, header));
        if (!points.empty()) sink(points);
        read += got;
        if (got < want) break;
    }
    return read;
}

Result<std::uint64_t> ReadLas(const PointFile& file, const PointBatchSink& sink) {
    std::ifstream in(file.path, std::ios::binary);
    if (!in) return Failure{Name(file.path) + ": cannot be opened"};
    in.seekg(static_cast<std::streamoff>(file.header.offset_to_points));
    const std::uint64_t read = PumpRecords(
        file.header,
        [&](unsigned char* into, std::size_t size) {
            in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(size));
            return static_cast<std::size_t>(in.gcount());
        },
        sink);
    if (read < file.header.point_count) {
        return Failure{Name(file.path) + ": the file ends after " + std::to_string(read) + " of its " +
                       std::to_string(file.header.point_count) + " point records"};
    }
    return read;
}

Result<std::uint64_t> ReadLaz(const PointFile& file, const PointBatchSink& sink) {
    const auto decoder = FindLazDecoder(ThisProgramsLazDecoderPlaces());
    if (!decoder) return Failure{Name(file.path) + ": " + decoder.error()};
    const std::string script = decoder->string();
    const std::string path = file.path.string();
    int fds[2];
    if (pipe(fds) != 0) return Failure{Name(file.path) + ": cannot create a pipe for the LAZ decoder"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string node = "node";
    std::vector<char*> argv = {node.data(), const_cast<char*>(script.c_str()), const_cast<char*>(path.c_str()),
                               nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return Failure{Name(file.path) + ": LAZ needs node (Debian package nodejs) to run " + script + ": " +
                       std::strerror(spawned)};
    }
    const std::uint64_t read = PumpRecords(
        file.header,
        [&](unsigned char* into, std::size_t size) -> std::size_t {
            for (;;) {
                const ssize_t got = ::read(fds[0], into, size);
                if (got >= 0) return static_cast<std::size_t>(got);
                if (errno != EINTR) return 0;
            }
        },
        sink);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool decoder_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (read < file.header.point_count || !decoder_ok) {
        return Failure{Name(file.path) + ": the LAZ decoder gave " + std::to_string(read) + " of " +
                       std::to_string(file.header.point_count) + " point records" +
                       (decoder_ok ? std::string() : std::string(" and failed")) +
                       " (is laz-perf installed? tools/setup.sh runs npm ci in " +
                       LazDecoderScript().parent_path().string() + ")"};
    }
    return read;
}

}  // namespace

Result<PointFile> OpenPointFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failure{Name(path) + ": cannot be opened"};
    std::string bytes(kLasHeaderReadBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    auto header = ParseLasHeader(bytes, Name(path));
    if (!header) return Failure{header.error()};
    return PointFile{path, *header};
}

Result<std::uint64_t> ReadPoints(const PointFile& file, const PointBatchSink& sink) {
    return file.header.compressed ? ReadLaz(file, sink) : ReadLas(file, sink);
}

}  // namespace kuvo3::import
