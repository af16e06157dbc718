#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace kuvo3 {

// The whole content of a file in memory, for reading a file such as a pulse tile in bulk: mapped read-only
// where the platform allows, else read with a single read. Valid while the object lives.
class FileBytes {
public:
    // The file's content; nothing when it is missing, not a regular file or unreadable.
    static std::optional<FileBytes> Open(const std::filesystem::path& path);

    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    FileBytes() = default;
    void Release();

    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;                  // data_ is a mapping of size_ bytes
    std::unique_ptr<unsigned char[]> owned_;  // the bytes read, when not mapped
};

}  // namespace kuvo3
