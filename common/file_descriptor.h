#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kuvo3 {

// An open file descriptor, closed with the object (-1: none).
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Reads up to `size` bytes into `into`: at `offset` of the file, or from the file's position
// when `offset` is kAtPosition. Returns the count read (short only at the end of the file),
// or -1 on a read error.
inline constexpr off_t kAtPosition = -1;
std::ptrdiff_t ReadFully(int fd, unsigned char* into, std::size_t size, off_t offset = kAtPosition);

}  // namespace kuvo3
