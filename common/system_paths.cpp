/*
 * Chooses the folder that stands for the system's drive, places Windows-style paths under it by
 * rewriting their text alone, and prepares paths for messages.
 */
#include "common/system_paths.h"

#include <cstdlib>
#include <system_error>

#include "common/message_text.h"

namespace kuvo3 {

std::filesystem::path ResolveRoot(const std::optional<std::string>& root_option) {
    if (root_option && !root_option->empty()) return std::filesystem::path(*root_option);
    if (const char* env = std::getenv("KUVO3_ROOT"); env != nullptr && *env != '\0') {
        return std::filesystem::path(env);
    }
    std::error_code ec;
    auto current = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path(".") : current;
}

std::filesystem::path MapSystemPath(std::string_view path, const std::filesystem::path& root,
                                    const std::filesystem::path& relative_base) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    const bool drive_root = !path.empty() && path[0] == '\\';
    const bool posix_absolute = !path.empty() && path[0] == '/';

    std::string rest(drive ? path.substr(2) : path);
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    // "c:\data\x.txt" has become "/data/x.txt" here and ends as root / "data/x.txt". The leading
    // slashes must go, because joining an absolute path to `root` would discard `root`. "c:x.txt",
    // with no slash, lands directly under `root` too.
    if (drive || drive_root) {
        const auto first = rest.find_first_not_of('/');
        rest = first == std::string::npos ? std::string() : rest.substr(first);
        return rest.empty() ? root : root / rest;
    }
    if (posix_absolute) return std::filesystem::path(rest);
    return relative_base / rest;
}

std::string DisplayPath(const std::filesystem::path& path) {
    return EscapeForMessage(path.lexically_normal().string());
}

}  // namespace kuvo3
