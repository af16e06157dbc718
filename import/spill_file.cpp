/*
 * Keeps scratch data in a file that has no name, only an open descriptor. Append writes at the
 * tracked end and returns the offset that a caller later hands to Read. Both use positioned calls,
 * so reading between appends does not move the place of the next write.
 */
#include "import/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/system_paths.h"

namespace kuvo3::import {
namespace {

std::string Cause(int error) { return std::strerror(error); }

}  // namespace

Result<std::unique_ptr<SpillFile>> SpillFile::Create(const std::filesystem::path& folder) {
    const std::string shown = DisplayPath(folder);
    std::error_code made;
    // The error is left unread: if the folder is still absent, mkostemp fails and its cause is
    // reported.
    std::filesystem::create_directories(folder, made);
    std::string name = (folder / ".kuvo3-import-scratch-XXXXXX").string();
    // mkostemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return Failure{"cannot create a scratch file in " + shown + " (" + Cause(errno) + ")"};
    ::unlink(buffer.data());
    return std::unique_ptr<SpillFile>(new SpillFile(fd, shown));
}

SpillFile::~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::uint64_t> SpillFile::Append(std::span<const unsigned char> bytes) {
    const std::uint64_t at = size_;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(size_ + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return Failure{"cannot write a scratch file in " + folder_ + " (" + Cause(errno) + ")"};
        }
        done += static_cast<std::size_t>(put);
    }
    // The size grows only after a complete write, so the append after a failed one starts at the
    // same offset and overwrites the partial bytes.
    size_ += bytes.size();
    return at;
}

Result<bool> SpillFile::Read(std::uint64_t offset, std::span<unsigned char> into) const {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of the file came before the span was full; without this exit the loop
        // would never finish.
        if (got <= 0) {
            return Failure{"cannot read a scratch file in " + folder_ + " (" +
                           (got < 0 ? Cause(errno) : std::string("it ends early")) + ")"};
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace kuvo3::import
