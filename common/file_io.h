#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kuvo3 {

// Why a whole file could not be read.
enum class ReadFailure {
    CannotRead,  // missing, not a regular file, or a read error
    NoMemory,    // the file does not fit in memory
};

// The whole content of a file, or why it could not be read.
struct WholeFile {
    std::optional<std::string> contents;
    ReadFailure failure = ReadFailure::CannotRead;
};

// Reads a whole file; never creates it. A file too large for memory is a failure like
// any other, never an exception.
WholeFile ReadWholeFileOrFailure(const std::filesystem::path& path);

// The whole content of a file, or nothing when it cannot be opened, read or held in
// memory. Never creates the file.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace kuvo3
