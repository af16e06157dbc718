/*
 * Writes a text beside its target and then renames it into place, so a failed write leaves an
 * earlier file at `path` as it was.
 */
#include "common/text_file.h"

#include <fstream>

namespace kuvo3 {

bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so an error that appears only then is still caught below.
        out.close();
        if (out.fail()) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    }
    return !error;
}

}  // namespace kuvo3
