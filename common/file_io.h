#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kuvo3 {

// The whole content of a file, or nothing when it cannot be opened or read.
// Never creates the file.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

}  // namespace kuvo3
