/*
 * Loads a whole file for reading, by memory mapping where the platform has it and by one stream
 * read otherwise or when mapping fails. Either way data_ and size_ describe the content, while
 * mapped_ and owned_ record how it must be given back. Moves hand that duty over, and Release
 * carries it out exactly once.
 */
#include "pulses/file_bytes.h"

#include <fstream>
#include <system_error>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define KUVO3_MAP_FILES 1
#endif

namespace kuvo3 {
namespace {

#ifdef KUVO3_MAP_FILES
// An open descriptor, closed with the object.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};
#endif

}  // namespace

std::optional<FileBytes> FileBytes::Open(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;

    FileBytes bytes;
#ifdef KUVO3_MAP_FILES
    {
        // Closed at the end of this block on every path; a mapping stays valid after its
        // descriptor is closed.
        Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0) return std::nullopt;
        struct stat status {};
        // Checked again on the open descriptor, because the path may have come to name something
        // else since the first test.
        if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) return std::nullopt;
        bytes.size_ = static_cast<std::size_t>(status.st_size);
        // mmap refuses a length of 0, so an empty file succeeds here with a null data pointer.
        if (bytes.size_ == 0) return bytes;  // nothing to map
        int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
        flags |= MAP_POPULATE;  // the whole file is read once: map it all up front
#endif
        void* start = ::mmap(nullptr, bytes.size_, PROT_READ, flags, file.fd, 0);
        if (start != MAP_FAILED) {
            bytes.data_ = static_cast<const unsigned char*>(start);
            bytes.mapped_ = true;
            return bytes;
        }
    }
#endif
    // No mapping: one read of the whole file.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    bytes.size_ = static_cast<std::size_t>(size);
    // At least one byte is allocated, so the pointer is not null even for an empty file.
    bytes.owned_ = std::make_unique_for_overwrite<unsigned char[]>(bytes.size_ == 0 ? 1 : bytes.size_);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the byte buffer read as chars.
    in.read(reinterpret_cast<char*>(bytes.owned_.get()), static_cast<std::streamsize>(bytes.size_));
    // A file that shrank after its size was taken gives fewer bytes and counts as unreadable.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    bytes.data_ = bytes.owned_.get();
    return bytes;
}

// The source is left with mapped_ false and no buffer, so its destructor does not unmap memory
// that now belongs to this object.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      owned_(std::move(other.owned_)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        owned_ = std::move(other.owned_);
    }
    return *this;
}

FileBytes::~FileBytes() { Release(); }

void FileBytes::Release() {
#ifdef KUVO3_MAP_FILES
    // Needs the address and length as mapped, so it must come before the fields are reset.
    if (mapped_) ::munmap(const_cast<unsigned char*>(data_), size_);
#endif
    mapped_ = false;
    data_ = nullptr;
    size_ = 0;
    owned_.reset();
}

}  // namespace kuvo3
