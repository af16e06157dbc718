#pragma once

#include <filesystem>
#include <string>

namespace kuvo3 {

// Writes `text` to `path` under a temporary name and renames it when complete; false when
// either fails.
bool WriteTextFile(const std::filesystem::path& path, const std::string& text);

}  // namespace kuvo3
