/*
 * Writes each file under a temporary name beside its target and renames them all in a second step.
 * Stage creates the temporary file, records it and fills it through a sink; any failure discards
 * everything staged so far. Commit first writes the journal, if one is in use, then renames in
 * staging order. The destructor discards what is still listed, so Commit empties the list once the
 * files are in place.
 */
#include "import/staged_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/commit_journal.h"
#include "common/system_paths.h"

namespace kuvo3::import {
namespace {

// Writes all of `bytes`; false with errno set when the system refuses.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write of zero bytes sets no errno, so one is supplied here; retrying could loop
        // forever.
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace

StagedFiles::~StagedFiles() { Discard(); }

void StagedFiles::Discard() {
    for (const Entry& e : staged_) ::unlink(e.temporary.c_str());
    staged_.clear();
}

Result<bool> StagedFiles::Stage(const std::filesystem::path& target, std::string_view bytes) {
    return Stage(target, [bytes](const ByteSink& write) { write(bytes); });
}

Result<bool> StagedFiles::Stage(const std::filesystem::path& target, const Producer& produce) {
    // The error code comes in as an argument, taken before the unlink calls in Discard can
    // overwrite errno.
    const auto fail = [&](const std::string& what, int error) {
        Discard();
        return Failure{DisplayPath(target) + ": " + what + " (" + std::strerror(error) + ")"};
    };
    std::error_code ec;
    const std::filesystem::path folder = target.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail("cannot create its folder " + DisplayPath(folder), ec.value());
    }
    std::filesystem::path temporary = target;
    // The same folder keeps the rename within one file system. In process 42 the first file for
    // a.bin becomes a.bin.tmp42-0 and the next staged file ends in -1, so staging one target twice
    // does not reuse a name.
    temporary += ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial_++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot be written", errno);
    // Recorded before any content is written, so that Discard also removes a file left half
    // written by a failure or an exception.
    staged_.push_back(Entry{temporary, target});
    bool written = true;
    int error = 0;
    // After the first failed write the sink ignores further pieces and returns false, which lets a
    // producer stop early and keeps the first error.
    produce([&](std::string_view piece) {
        if (written && !WriteAll(fd, piece)) {
            written = false;
            error = errno;
        }
        return written;
    });
    // close can report a write error that was delayed until now; it counts only when no earlier
    // error is held.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) return fail("cannot be written", error);
    return true;
}

Result<bool> StagedFiles::Commit() {
    if (journal_) {
        std::vector<CommitMove> moves;
        for (const Entry& e : staged_) moves.emplace_back(e.temporary, e.target);
        // This must succeed before the first rename; if it fails, no target has been touched.
        const auto written = WriteCommitJournal(*journal_, moves);
        if (!written) {
            Discard();
            return written;
        }
    }
    // Once the journal is gone, a later run must not redo these renames.
    struct JournalRemoval {
        const std::optional<std::filesystem::path>& folder;
        ~JournalRemoval() {
            // Runs whenever Commit returns from here on, after a failed rename as well as after
            // the last one.
            if (folder) RemoveCommitJournal(*folder);
        }
    } removal{journal_};
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        const Entry& e = staged_[i];
        if (std::rename(e.temporary.c_str(), e.target.c_str()) != 0) {
            const int error = errno;
            // `i` is the number of renames already done: a failure at i = 2 of 3 reads "2 of 3
            // files were replaced".
            std::string moved = i == 0 ? std::string("nothing was replaced")
                                       : std::to_string(i) + " of " + std::to_string(staged_.size()) +
                                             " files were replaced";
            staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(i));
            Discard();
            return Failure{DisplayPath(e.target) + ": cannot be replaced (" + std::strerror(error) + "); " + moved};
        }
    }
    staged_.clear();
    return true;
}

Result<bool> WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
    StagedFiles staged;
    const auto done = staged.Stage(path, bytes);
    if (!done) return done;
    return staged.Commit();
}

}  // namespace kuvo3::import
