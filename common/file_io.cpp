/*
 * Loads a regular file into a string, reporting lack of memory apart from other failures. The
 * early returns rely on WholeFile starting out as CannotRead with no contents.
 */
#include "common/file_io.h"

#include <fstream>
#include <iterator>
#include <new>
#include <system_error>

namespace kuvo3 {

WholeFile ReadWholeFileOrFailure(const std::filesystem::path& path) {
    WholeFile file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return file;
    std::ifstream in(path, std::ios::binary);
    if (!in) return file;
    try {
        std::string contents;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // The size is just a hint that saves regrowth; if it cannot be had, or the file changes
        // meanwhile, the iterators still read to the end.
        if (!ec) contents.reserve(static_cast<std::size_t>(size));
        contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return file;
        file.contents = std::move(contents);
    } catch (const std::bad_alloc&) {
        file.failure = ReadFailure::NoMemory;
    } catch (const std::length_error&) {
        file.failure = ReadFailure::NoMemory;
    }
    return file;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    return ReadWholeFileOrFailure(path).contents;
}

}  // namespace kuvo3
