/*
 * Walks the input paths in order and compares each one with the earlier paths of equal size, first
 * by file identity and then byte by byte. The first match ends the walk with a failure that names
 * the files. A path whose size cannot be read is skipped, and a file that cannot be opened or read
 * counts as different.
 */
#include "import/repeated_inputs.h"

#include <fcntl.h>

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

#include "common/file_descriptor.h"
#include "common/system_paths.h"

namespace kuvo3::import {
namespace {

constexpr std::size_t kCompareBlock = std::size_t{1} << 20;

// True when both files can be read and hold the same bytes.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    const FileDescriptor fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fa.open() || !fb.open()) return false;
    std::vector<unsigned char> ba(kCompareBlock);
    std::vector<unsigned char> bb(kCompareBlock);
    for (;;) {
        const std::ptrdiff_t na = ReadFully(fa.get(), ba.data(), ba.size());
        const std::ptrdiff_t nb = ReadFully(fb.get(), bb.data(), bb.size());
        // The sizes matched earlier, but a file may have changed since. Equal counts also keep
        // std::equal inside the filled part of both buffers.
        if (na < 0 || nb < 0 || na != nb) return false;
        // Both counts are zero here, so two empty files match in the first round.
        if (na == 0) return true;
        if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
    }
}

}  // namespace

Result<bool> RefuseRepeatedInputs(const std::vector<std::filesystem::path>& paths) {
    // Only files of one size can be the same.
    std::map<std::uintmax_t, std::vector<std::size_t>> by_size;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(paths[i], ec);
        if (ec) continue;  // opening it will say what is wrong
        // With sizes 10, 20 and 10, only the third file is compared, and only with the first.
        for (const std::size_t earlier : by_size[size]) {
            std::error_code same_ec;
            // This sees through links without reading content; an error just leaves the decision
            // to the byte comparison.
            const bool same_file = std::filesystem::equivalent(paths[earlier], paths[i], same_ec) && !same_ec;
            if (same_file || SameBytes(paths[earlier], paths[i])) {
                const std::string name = DisplayPath(paths[i]);
                const std::string other = DisplayPath(paths[earlier]);
                const std::string what = name == other ? " is given twice"
                                         : same_file   ? " is the same file as " + other + ", given before it"
                                                       : " holds the same bytes as " + other + ", given before it";
                return Failure{name + what + "; its points would be imported twice, so give each file once"};
            }
        }
        by_size[size].push_back(i);
    }
    return true;
}

}  // namespace kuvo3::import
