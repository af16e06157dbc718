/*
 * Opens LAS and LAZ files, checks that their headers agree with their bytes, and hands their
 * points to a sink in batches. OpenPointFile gathers the header, the coordinate system and the
 * bounds on the point count; ReadPoints tests the count against those bounds before it reads a
 * record. LAS bytes come straight from the file and LAZ bytes from a child process through a pipe,
 * but both run through PumpRecords, so batching and parsing are the same. PlaceInGrid and
 * ExpectedPoints need only opened files, so a caller can settle the transform and the memory
 * before reading.
 */
#include "import/point_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file_descriptor.h"
#include "common/message_text.h"
#include "common/system_paths.h"
#include "import/decoder_report.h"
#include "import/laz_decoder_path.h"
#include "import/las_crs.h"
#include "import/laz_layout.h"
#include "import/tile_grid_extent.h"

extern char** environ;

namespace kuvo3::import {
namespace {

constexpr std::size_t kBatchRecords = 65536;
// The bytes of one batch of records at most, whatever the record length.
constexpr std::size_t kBatchBytes = std::size_t{4} << 20;
// From the decoder, batches smaller than its pipe, so that it decodes the next batch while
// this one is filed instead of waiting for room in the pipe.
constexpr std::size_t kDecoderPipeBytes = std::size_t{1} << 20;
// At 34 bytes a record this makes batches of 262144 / 34 = 7710 points.
constexpr std::size_t kDecoderBatchBytes = std::size_t{256} << 10;
// Room made for a LAZ file whose chunks do not bound its count.
constexpr std::uint64_t kUnboundedReserve = std::uint64_t{1} << 20;
// What is kept of the decoder's standard error for a message.
constexpr std::size_t kDecoderErrorBytes = 8192;

std::string Name(const std::filesystem::path& path) { return DisplayPath(path); }

// Reads up to `size` bytes from `read_some` into `into`; returns the count read.
template <class ReadSome>
std::size_t ReadFull(unsigned char* into, std::size_t size, ReadSome read_some) {
    std::size_t done = 0;
    // A pipe returns what is there at the moment, often less than asked, so the loop goes on until
    // the buffer is full or a read gives nothing.
    while (done < size) {
        const std::size_t got = read_some(into + done, size - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Parses records from any byte source into batches for `sink`, which returns false to
// stop. Memory stays bounded by the batch, whatever the header's count or record length.
template <class ReadSome, class Sink>
std::uint64_t PumpRecords(const LasHeader& header, std::size_t batch_bytes, ReadSome read_some, Sink sink) {
    const std::size_t length = header.record_length;
    const std::size_t batch = std::max<std::size_t>(1, std::min(kBatchRecords, batch_bytes / length));
    // The buffer is sized once, for the first batch. Later batches are never larger, since the
    // remaining count only falls.
    const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(batch, header.point_count));
    std::vector<unsigned char> bytes(first * length);
    std::vector<LasPoint> points;
    points.reserve(first);
    std::uint64_t read = 0;
    while (read < header.point_count) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(batch, header.point_count - read));
        // The division drops a record cut off by the end of the data: 100 bytes at 34 a record
        // give 2 points.
        const std::size_t got = ReadFull(bytes.data(), want * length, read_some) / length;
        points.clear();
        for (std::size_t i = 0; i < got; ++i) points.push_back(ParseLasPoint(bytes.data() + i * length, header));
        read += got;
        // Whole records before a premature end still reach the sink. The batch on which the sink
        // stops is counted too, as read has already grown.
        if (!points.empty() && !sink(std::span<const LasPoint>(points))) break;
        if (got < want) break;
    }
    return read;
}

// Shared by CheckPointCount, which passes what the file size allows, and ReadLas, which passes
// what was really read, so both word a short file alike.
std::string EndsAfter(const PointFile& file, std::uint64_t read) {
    return Name(file.path) + ": the file ends after " + std::to_string(read) + " of its " +
           std::to_string(file.header.point_count) + " point records";
}

Result<std::uint64_t> ReadLas(const PointFile& file, const PointBatchSink& sink) {
    const FileDescriptor fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.open()) return Failure{Name(file.path) + ": cannot be opened (" + std::strerror(errno) + ")"};
    off_t at = file.header.offset_to_points;
    int failed = 0;  // the errno of a failed read
    bool stopped = false;
    const std::uint64_t read = PumpRecords(
        file.header, kBatchBytes,
        [&](unsigned char* into, std::size_t size) -> std::size_t {
            const std::ptrdiff_t got = ReadFully(fd.get(), into, size, at);
            if (got < 0) {
                // Saved at once because later calls may overwrite errno. The 0 looks like the end
                // of the data to PumpRecords; failed tells the two apart afterwards.
                failed = errno;
                return 0;
            }
            at += got;
            return static_cast<std::size_t>(got);
        },
        [&](std::span<const LasPoint> points) {
            stopped = !sink(points);
            return !stopped;
        });
    // A sink that stopped wins over the other outcomes: the read was cut short on request, so a
    // count below the header's is no error.
    if (stopped) return read;
    if (failed != 0) return Failure{Name(file.path) + ": cannot be read (" + std::strerror(failed) + ")"};
    if (read < file.header.point_count) return Failure{EndsAfter(file, read)};
    return read;
}

// The first point of `points` outside the header's bounds by more than the tolerance.
const LasPoint* OutsideBounds(std::span<const LasPoint> points, const LasHeader& h, int& axis) {
    double lo[3];
    double hi[3];
    for (std::size_t i = 0; i < 3; ++i) {
        // Two scale steps count when they exceed the fixed tolerance: a scale of 0.001 leaves
        // 0.01, while 0.01 gives 0.02.
        const double tolerance = std::max(kLazBoundsTolerance, 2.0 * std::abs(h.scale[i]));
        lo[i] = h.min[i] - tolerance;
        hi[i] = h.max[i] + tolerance;
    }
    for (const LasPoint& p : points) {
        const double v[3] = {p.x, p.y, p.z};
        for (std::size_t i = 0; i < 3; ++i) {
            // Written as a negated inside test so that a NaN, for which these comparisons are
            // false, counts as outside.
            if (!(v[i] >= lo[i] && v[i] <= hi[i])) {
                axis = static_cast<int>(i);
                return &p;
            }
        }
    }
    return nullptr;
}

// The decoder run as a child: its records come through a pipe, its standard error goes
// to a temporary file. Stopped and reaped when it goes, whatever happened.
class DecoderRun {
public:
    DecoderRun() = default;
    DecoderRun(const DecoderRun&) = delete;
    DecoderRun& operator=(const DecoderRun&) = delete;
    ~DecoderRun() {
        Finish(true);
        if (errors_ != nullptr) std::fclose(errors_);
    }

    // Starts node on `script` for `file`; the error names the cause.
    std::optional<std::string> Start(const std::string& script, const std::string& file) {
        // A failure here is not fatal: errors_ stays null, the decoder's messages go to /dev/null
        // and Errors returns an empty text.
        errors_ = std::tmpfile();
        int fds[2];
        if (pipe(fds) != 0) return std::string("cannot create a pipe for the LAZ decoder (") + std::strerror(errno) + ")";
        // A larger pipe where the system allows it; the default still works.
        (void)fcntl(fds[0], F_SETPIPE_SZ, static_cast<int>(kDecoderPipeBytes));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // What the decoder says is kept for the message, never shown as it is.
        if (errors_ != nullptr) posix_spawn_file_actions_adddup2(&actions, fileno(errors_), STDERR_FILENO);
        else posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string node = "node";
        std::vector<char*> argv = {node.data(), const_cast<char*>(script.c_str()), const_cast<char*>(file.c_str()),
                                   nullptr};
        const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end: while it stays open the pipe never reports its
        // end, and Read would wait for ever after the decoder exits.
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            // After a failed spawn the value of pid_ is unspecified; -1 keeps Finish from
            // signalling or waiting for some other process.
            pid_ = -1;
            return "LAZ needs node (Debian package nodejs) to run " + script + " (" + std::strerror(spawned) + ")";
        }
        out_ = fds[0];
        return std::nullopt;
    }

    std::size_t Read(unsigned char* into, std::size_t size) {
        for (;;) {
            const ssize_t got = ::read(out_, into, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) return 0;
        }
    }

    // True when the decoder has nothing more to give.
    bool AtEnd() {
        // Waits until the decoder writes or closes its output, and swallows the byte it gets, so
        // this may be called only after the last expected record has been read.
        unsigned char byte = 0;
        return Read(&byte, 1) == 0;
    }

    // Closes the pipe (stopping the decoder first when `stop`) and returns its wait status.
    int Finish(bool stop) {
        if (out_ >= 0) {
            if (stop && pid_ > 0) kill(pid_, SIGTERM);
            // Closing comes before the wait: a decoder blocked on a full pipe might otherwise
            // never exit, and waitpid would never return.
            close(out_);
            out_ = -1;
        }
        if (pid_ > 0) {
            while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        // A repeated call finds both members at -1 and returns the stored status, so the
        // destructor can follow an explicit Finish.
        return status_;
    }

    std::string Errors() const {
        if (errors_ == nullptr) return {};
        std::string text(kDecoderErrorBytes, '\0');
        // The child writes through the same file offset, so rewinding belongs after Finish, when
        // it has exited. At most the first kDecoderErrorBytes bytes are returned.
        std::rewind(errors_);
        text.resize(std::fread(text.data(), 1, text.size(), errors_));
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = 0;
    std::FILE* errors_ = nullptr;
};

Result<std::uint64_t> ReadLaz(const PointFile& file, const PointBatchSink& sink) {
    const std::string name = Name(file.path);
    const auto found = FindLazDecoder(ThisProgramsLazDecoderPlaces());
    if (!found) return Failure{name + ": " + found.error()};
    const std::filesystem::path script = *found;
    DecoderRun decoder;
    if (const auto failed = decoder.Start(script.string(), file.path.string())) return Failure{name + ": " + *failed};
    std::optional<std::string> corrupt;
    bool stopped = false;
    std::uint64_t index = 0;
    const std::uint64_t read = PumpRecords(
        file.header, kDecoderBatchBytes, [&](unsigned char* into, std::size_t size) { return decoder.Read(into, size); },
        [&](std::span<const LasPoint> points) {
            int axis = 0;
            // The whole batch is checked before the sink sees it, so no point of a batch with a
            // bad one is passed on, though earlier batches already were.
            if (const LasPoint* p = OutsideBounds(points, file.header, axis)) {
                constexpr const char* kAxes[3] = {"X", "Y", "Z"};
                const double v[3] = {p->x, p->y, p->z};
                const auto a = static_cast<std::size_t>(axis);
                // Points are numbered from 1 across batches: with 7710 points already handed over,
                // the fourth of this batch is 7710 + 3 + 1 = 7714.
                corrupt = "point " + std::to_string(index + static_cast<std::uint64_t>(p - points.data()) + 1) +
                          " decodes to " + kAxes[a] + " " + MessageNumber(v[a]) + ", outside the header's " +
                          MessageNumber(file.header.min[a]) + " to " + MessageNumber(file.header.max[a]);
                return false;
            }
            index += points.size();
            stopped = !sink(points);
            return !stopped;
        });
    // Both early stops are handled before the exit status is looked at, since a decoder ended by
    // SIGTERM would be reported as failed.
    if (stopped) {
        decoder.Finish(true);
        return read;
    }
    if (corrupt) {
        decoder.Finish(true);
        return Failure{name + ": the file is corrupt: " + *corrupt};
    }
    // AtEnd is asked only once the count is met. This also covers a header giving 0 points, where
    // nothing has been read yet.
    const bool more = read == file.header.point_count && !decoder.AtEnd();
    const int status = decoder.Finish(more);
    if (more) {
        return Failure{name + ": the file is corrupt: it decodes to more than the " +
                       std::to_string(file.header.point_count) + " point records its header gives"};
    }
    const bool decoder_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Tested before the count, because a decoder that fails midway also delivers too few records,
    // and its own cause says more.
    if (!decoder_ok) return Failure{name + ": " + DecoderFailureCause(status, decoder.Errors(), script)};
    if (read < file.header.point_count) {
        return Failure{name + ": the file is corrupt: it decodes to " + std::to_string(read) + " of the " +
                       std::to_string(file.header.point_count) + " point records its header gives"};
    }
    return read;
}

}  // namespace

Result<PointFile> OpenPointFile(const std::filesystem::path& path) {
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.open()) return Failure{Name(path) + ": cannot be opened (" + std::strerror(errno) + ")"};
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Failure{Name(path) + ": not a file"};
    std::string bytes(kLasHeaderReadBytes, '\0');
    const std::ptrdiff_t got =
        ReadFully(fd.get(), reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), 0);
    if (got < 0) return Failure{Name(path) + ": cannot be read (" + std::strerror(errno) + ")"};
    // A file shorter than the buffer must not look padded with zero bytes to the parser.
    bytes.resize(static_cast<std::size_t>(got));
    auto header = ParseLasHeader(bytes, Name(path));
    if (!header) return Failure{header.error()};
    PointFile file{path, *header, static_cast<std::uint64_t>(info.st_size), std::nullopt, 0, std::nullopt};
    auto crs = ReadLasCoordinateSystem(fd.get(), file.size, *header, Name(path));
    if (!crs) return Failure{crs.error()};
    file.crs = std::move(*crs);
    if (!header->compressed) {
        // An offset past the end gives 0 here instead of wrapping to a huge unsigned count. With
        // 1000 bytes, an offset of 375 and records of 34 bytes, 625 / 34 leaves room for 18
        // points.
        const std::uint64_t after = file.size > header->offset_to_points ? file.size - header->offset_to_points : 0;
        file.most_points = after / header->record_length;
        return file;
    }
    const auto layout = ReadLazLayout(fd.get(), file.size, *header, Name(path));
    if (!layout) return Failure{layout.error()};
    file.most_points = layout->most_points;
    file.least_points = layout->least_points;
    return file;
}

Result<bool> CheckPointCount(const PointFile& file) {
    const std::uint64_t count = file.header.point_count;
    if (count < file.least_points) {
        return Failure{Name(file.path) + ": the header gives " + std::to_string(count) +
                       " point records, but its chunks hold at least " + std::to_string(file.least_points) +
                       "; the file is corrupt"};
    }
    // An unknown bound accepts the count here; ReadLaz still compares it with what the decoder
    // delivers.
    if (!file.most_points || count <= *file.most_points) return true;
    if (!file.header.compressed) return Failure{EndsAfter(file, *file.most_points)};
    return Failure{Name(file.path) + ": the header gives " + std::to_string(count) +
                   " point records, but its chunks hold at most " + std::to_string(*file.most_points) +
                   "; the file is corrupt"};
}

Result<std::optional<MapTransform>> PlaceInGrid(std::span<const PointFile> files, MapTransform& transform,
                                                bool choose_shift) {
    const auto extent_of = [](const PointFile& f) {
        return Extent{f.header.min[0], f.header.min[1], f.header.max[0], f.header.max[1]};
    };
    std::optional<MapTransform> chosen;
    if (choose_shift && !files.empty()) {
        // One shift is sought for the union of all extents, so the files keep their position
        // relative to each other.
        Extent all = extent_of(files.front());
        for (const PointFile& f : files) {
            const Extent e = extent_of(f);
            all = Extent{std::min(all.min_x, e.min_x), std::min(all.min_y, e.min_y), std::max(all.max_x, e.max_x),
                         std::max(all.max_y, e.max_y)};
        }
        if (auto shifted = ShiftedIntoGrid(all, transform)) {
            // The caller's transform changes here, before the checks below, so it may hold the new
            // shift even when a failure is returned.
            transform = *shifted;
            chosen = transform;
        }
    }
    // Each file is tested by itself, since a union that reaches the grid may still contain a file
    // that does not.
    for (const PointFile& f : files) {
        const Extent e = TransformExtent(extent_of(f), transform);
        if (!TouchesTileGrid(e)) return Failure{OutsideGridMessage(Name(f.path), e, transform)};
    }
    return chosen;
}

void MapCoordinates(std::span<const LasPoint> points, const MapTransform& transform, std::vector<double>& x,
                    std::vector<double>& y) {
    x.resize(points.size());
    y.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        x[i] = points[i].x;
        y[i] = points[i].y;
    }
    transform.Apply(x, y);
}

std::size_t ExpectedPoints(const PointFile& file) {
    // A LAZ count of 5000000 with no known bound makes room for 1048576, a count of 10 for 10.
    // This is a reservation, not a limit on reading.
    const std::uint64_t bound = file.most_points.value_or(kUnboundedReserve);
    return static_cast<std::size_t>(std::min(file.header.point_count, bound));
}

Result<std::uint64_t> ReadPoints(const PointFile& file, const PointBatchSink& sink) {
    const auto count = CheckPointCount(file);
    if (!count) return Failure{count.error()};
    return file.header.compressed ? ReadLaz(file, sink) : ReadLas(file, sink);
}

}  // namespace kuvo3::import
