/*
 * Closes descriptors with their owner, and reads a requested length through short reads and
 * interruptions.
 */
#include "common/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace kuvo3 {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::ptrdiff_t ReadFully(int fd, unsigned char* into, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        // Only the positioned read adds done to its offset; read advances the file's own position,
        // while pread leaves it alone.
        const ssize_t got = offset == kAtPosition
                                ? ::read(fd, into + done, size - done)
                                : ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(done);
}

}  // namespace kuvo3
