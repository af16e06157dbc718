#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace kuvo3 {

// An advisory lock on an output that one run at a time may write, held while the object
// lives and released by the system when the process ends however it ends. The lock file
// names its holder (process id, start time and command) for the message a second run gets.
class OutputLock {
public:
    OutputLock(OutputLock&&) noexcept = default;
    OutputLock& operator=(OutputLock&&) noexcept = default;
    ~OutputLock();

    // Takes the lock of `lock_file` without waiting, creating the file. When another run
    // holds it, the failure says "<what> is being written by another run (<holder>)".
    static Result<OutputLock> Take(const std::filesystem::path& lock_file, std::string_view what);

    // Takes the lock of the output file `file` itself for a step that writes it, before the
    // step empties it, creating it when missing. When another run holds it, the failure
    // says "Cannot write <description> <file>: another run is writing it (<holder>). Wait
    // until it has ended." A file that cannot be opened (or a file system that keeps no
    // locks) gives a lock that holds nothing: the step's own opening names the problem.
    static Result<OutputLock> TakeFile(const std::filesystem::path& file, std::string_view description);

    // How a run uses the pulse tiles of a root.
    enum class TileUse {
        Read,    // Step 3 and the map run: any number at once
        Import,  // kuvo3-import: alone, and with no reader
    };

    // Takes the lock of a root's tiles: a lock on the root folder itself (no file is
    // made), shared for reading, exclusive for an import. When the other kind holds it,
    // the failure names the holder. A root that cannot be opened (not made yet) gives a
    // lock that holds nothing. Once the lock is held, an import that was cut off while it
    // moved its tiles into place is finished (see commit_journal.h).
    static Result<OutputLock> TakeTiles(const std::filesystem::path& root, TileUse use);

private:
    struct Closer {
        void operator()(int* fd) const;
    };
    explicit OutputLock(int fd);
    OutputLock() = default;  // holds nothing
    std::unique_ptr<int, Closer> fd_;
};

// What a lock file records of the run that holds it: "process N, COMMAND, started TIME".
std::string LockHolderText(std::string_view lock_file_text);

// Takes an exclusive advisory lock on the open file `fd` without waiting. Returns nothing
// when the lock is taken (or the file system keeps no locks), else a text naming the run
// that holds it ("process N, COMMAND, started TIME", as the system's lock table tells).
std::optional<std::string> LockOpenFile(int fd);

}  // namespace kuvo3
