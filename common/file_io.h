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

// The whole content of a file, or why it could not be read. Never creates the file.
struct WholeFile {
    std::optional<std::string> contents;
    ReadFailure failure = ReadFailure::CannotRead;
};

WholeFile ReadWholeFile(const std::filesystem::path& path);

}  // namespace kuvo3
