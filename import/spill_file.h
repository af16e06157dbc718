#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "common/result.h"

namespace kuvo3::import {

// A scratch file for what an import cannot hold in memory: created beside the root's data
// (never in a folder that may live in memory) and unlinked at once, so that nothing of it
// stays behind whatever ends the program. Written only at its end, read anywhere.
class SpillFile {
public:
    // Creates the file in `folder`; a failure names the folder and the cause.
    static Result<std::unique_ptr<SpillFile>> Create(const std::filesystem::path& folder);

    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;
    ~SpillFile();

    // Appends `bytes` and returns the offset they start at; a failure names the cause
    // (a full disk among them).
    Result<std::uint64_t> Append(std::span<const unsigned char> bytes);

    // Reads `into.size()` bytes from `offset`.
    Result<bool> Read(std::uint64_t offset, std::span<unsigned char> into) const;

    std::uint64_t size() const { return size_; }

private:
    SpillFile(int fd, std::string folder) : fd_(fd), folder_(std::move(folder)) {}
    int fd_ = -1;
    std::string folder_;  // for messages
    std::uint64_t size_ = 0;
};

// Appends trivially copyable records to `file`; returns their offset.
template <class T>
Result<std::uint64_t> AppendRecords(SpillFile& file, std::span<const T> records) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());
    return file.Append(std::span<const unsigned char>(bytes, records.size_bytes()));
}

// Reads `into.size()` records from `offset` of `file`.
template <class T>
Result<bool> ReadRecords(const SpillFile& file, std::uint64_t offset, std::span<T> into) {
    auto* bytes = reinterpret_cast<unsigned char*>(into.data());
    return file.Read(offset, std::span<unsigned char>(bytes, into.size_bytes()));
}

}  // namespace kuvo3::import

namespace kuvo3::import {

// The scratch file of one import, created in `folder` the first time it is needed.
class ScratchSpace {
public:
    explicit ScratchSpace(std::filesystem::path folder) : folder_(std::move(folder)) {}

    Result<SpillFile*> File() {
        if (!file_) {
            auto made = SpillFile::Create(folder_);
            if (!made) return Failure{made.error()};
            file_ = std::move(*made);
        }
        return file_.get();
    }

    // Bytes written to the scratch file so far.
    std::uint64_t used() const { return file_ ? file_->size() : 0; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<SpillFile> file_;
};

}  // namespace kuvo3::import
