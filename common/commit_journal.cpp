/*
 * Makes a group of renames restartable by listing them in a file first. WriteCommitJournal puts
 * the list in place in one rename, the caller then does the moves and calls RemoveCommitJournal,
 * and FinishCommitJournal replays a list that was left behind. Entry and ReadEntry are the two
 * halves of the format and must change together, along with the first line that identifies it.
 */
#include "common/commit_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/system_paths.h"

namespace kuvo3 {
namespace {

constexpr const char* kFirstLine = "kuvo3 tiles commit 1";

// A path as the journal keeps it: relative to the folder when it lies under it, so that a
// root moved elsewhere is still finished; as the byte count, a space and the bytes.
std::string Entry(const std::filesystem::path& folder, const std::filesystem::path& path) {
    std::filesystem::path kept = path.lexically_relative(folder);
    // An empty result means no relative form exists, and a leading ".." means the path lies
    // outside the folder; both keep the path as given. In folder /r, /r/a/b.las is written as "7
    // a/b.las".
    if (kept.empty() || *kept.begin() == "..") kept = path;
    const std::string text = kept.string();
    return std::to_string(text.size()) + " " + text + "\n";
}

bool ReadEntry(std::istream& in, const std::filesystem::path& folder, std::filesystem::path& path) {
    std::size_t size = 0;
    // The size is bounded before the string is allocated, so a damaged count cannot ask for huge
    // memory. Counting bytes lets a name contain spaces or newlines.
    if (!(in >> size) || in.get() != ' ' || size > 65536) return false;
    std::string text(size, '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size)) || in.get() != '\n') return false;
    path = std::filesystem::path(text).is_absolute() ? std::filesystem::path(text) : folder / text;
    return true;
}

}  // namespace

Result<bool> WriteCommitJournal(const std::filesystem::path& folder, const std::vector<CommitMove>& moves) {
    std::string text = std::string(kFirstLine) + "\n";
    for (const auto& [temporary, target] : moves) text += Entry(folder, temporary) + Entry(folder, target);
    const auto journal = folder / kCommitJournalName;
    auto temporary = journal;
    temporary += ".tmp" + std::to_string(getpid());
    // Takes the error as an argument because unlink may overwrite errno before the message is
    // built.
    const auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return Failure{DisplayPath(journal) + ": cannot be written (" + std::strerror(error) + "); nothing was replaced"};
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write that returns 0 sets no errno, so it is reported as a full disk. The error is
            // saved before close can change it.
            const int error = put < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(error);
        }
        done += static_cast<std::size_t>(put);
    }
    // EINVAL means the file does not support syncing, which is not treated as a failure. Syncing
    // comes before the rename so that the final name does not appear ahead of the contents.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0) return fail(errno);
    if (std::rename(temporary.c_str(), journal.c_str()) != 0) return fail(errno);
    return true;
}

void RemoveCommitJournal(const std::filesystem::path& folder) { ::unlink((folder / kCommitJournalName).c_str()); }

Result<bool> FinishCommitJournal(const std::filesystem::path& folder) {
    const auto journal = folder / kCommitJournalName;
    std::ifstream in(journal, std::ios::binary);
    if (!in) return false;
    std::string first;
    std::getline(in, first);
    if (first != kFirstLine) {
        return Failure{DisplayPath(journal) + ": not a journal this program wrote; remove it to use the root's tiles"};
    }
    std::filesystem::path temporary;
    std::filesystem::path target;
    std::vector<CommitMove> moves;
    // The whole list is parsed before the first rename, so a damaged journal moves nothing.
    while (in.peek() != std::char_traits<char>::eof()) {
        if (!ReadEntry(in, folder, temporary) || !ReadEntry(in, folder, target)) {
            return Failure{DisplayPath(journal) + ": damaged; remove it to use the root's tiles"};
        }
        moves.emplace_back(temporary, target);
    }
    for (const auto& [from, to] : moves) {
        // ENOENT is passed over so that a half-done list can be replayed from its start. Other
        // errors return with the journal still in place, and a later call can try again.
        if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
            return Failure{DisplayPath(to) + ": cannot be replaced while finishing a cut-off import (" +
                           std::strerror(errno) + ")"};
        }
    }
    RemoveCommitJournal(folder);
    return true;
}

}  // namespace kuvo3
