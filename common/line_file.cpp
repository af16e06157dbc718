/*
 * Appends lines to a regular file so that a failed write does not leave part of a line behind, as
 * far as truncation succeeds. LineFile tracks the length of the complete lines and passes bytes to
 * a LineSink, here a FileSink over a descriptor. After a failed append the object refuses further
 * lines, though Close still works. Closing explicitly is how a caller learns of a close error,
 * because the destructor drops it.
 */
#include "common/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/message_text.h"
#include "common/system_paths.h"

namespace kuvo3 {
namespace {

// A file descriptor opened for writing.
class FileSink : public LineSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    ~FileSink() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Makes one successful write and returns its count, even when short; AppendLine decides what a
    // short count means.
    std::optional<std::size_t> Write(std::string_view bytes, std::string& reason) override {
        for (;;) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written >= 0) return static_cast<std::size_t>(written);
            if (errno == EINTR) continue;  // nothing was written; the one write is made again
            reason = std::strerror(errno);
            return std::nullopt;
        }
    }

    bool Truncate(std::uint64_t size) override {
        for (;;) {
            if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
            if (errno != EINTR) return false;
        }
    }

    bool Close(std::string& reason) override {
        if (fd_ < 0) return true;
        const int result = ::close(fd_);
        // Cleared before the result is examined, so that the destructor cannot close the same
        // number again after it may have been reused. An interrupted close counts as closed and is
        // not repeated.
        fd_ = -1;
        if (result != 0 && errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
        return true;
    }

private:
    int fd_;
};

}  // namespace

Result<LineFile> LineFile::Open(const std::filesystem::path& path, LineFileMode mode, std::string description) {
    const std::string name = description + " " + DisplayPath(path);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == LineFileMode::Replace ? O_TRUNC : O_APPEND);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Failure{"Cannot open " + name + " for writing (" + std::strerror(errno) + ")."};
    }
    struct stat info {};
    // Truncating back to a known length needs a regular file, so devices and pipes are turned
    // away. The size found here is 0 after O_TRUNC, or the existing length when appending.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Failure{"Cannot write " + name + ": it is not a regular file."};
    }
    return LineFile(std::make_unique<FileSink>(fd), static_cast<std::uint64_t>(info.st_size), name);
}

LineFile::LineFile(std::unique_ptr<LineSink> sink, std::uint64_t size, std::string name)
    : sink_(std::move(sink)), size_(size), name_(std::move(name)) {}

LineFile::~LineFile() { Close(); }

Failure LineFile::WriteFailure(const std::string& reason) const {
    return Failure{"Cannot write " + name_ + " (" + reason + "); it keeps the complete lines written before."};
}

std::optional<Failure> LineFile::AppendLine(std::string_view line) {
    if (!sink_) return Failure{"Cannot write " + name_ + ": it is closed."};
    if (failed_) return WriteFailure("an earlier write failed");
    if (line.empty()) return std::nullopt;

    std::string reason;
    const std::optional<std::size_t> written = sink_->Write(line, reason);
    // The length advances only after the whole line is written. If it is 100 and 8 bytes of a
    // 20-byte line get through, it stays 100 and the truncation below removes those 8.
    if (written && *written == line.size()) {
        size_ += line.size();
        return std::nullopt;
    }
    // Set before the truncation, so later lines are refused whether or not the partial one could
    // be removed.
    failed_ = true;
    if (written) reason = "only " + std::to_string(*written) + " of " + std::to_string(line.size()) +
                          " bytes of a line could be written; the disk may be full";
    // Whatever part of the line reached the file goes again.
    if (!sink_->Truncate(size_)) {
        return Failure{"Cannot write " + name_ + " (" + reason + "), and its last line could not be removed."};
    }
    return WriteFailure(reason);
}

std::optional<Failure> LineFile::Close() {
    if (!sink_) return std::nullopt;
    std::string reason;
    const bool closed = sink_->Close(reason);
    // Dropped even when closing failed, so a second Close, including the destructor's, does
    // nothing and AppendLine reports the file as closed.
    sink_.reset();
    if (!closed) return Failure{"Cannot close " + name_ + " (" + reason + ")."};
    return std::nullopt;
}

}  // namespace kuvo3
