#include "common/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "common/commit_journal.h"
#include "common/message_text.h"
#include "common/system_paths.h"

namespace kuvo3 {
namespace {

// The command line of this process, its arguments separated by blanks.
std::string OwnCommand() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    for (char& c : bytes) {
        if (c == '\0') c = ' ';
    }
    return bytes;
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The lock file's whole text, as far as it can be read.
std::string ReadAll(int fd) {
    std::string text;
    char block[512];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(fd, block, sizeof block, offset);
        if (got <= 0) break;
        text.append(block, static_cast<std::size_t>(got));
        offset += got;
        if (text.size() > 4096) break;
    }
    return text;
}

// The text of a small file of the system (under /proc), or empty.
std::string ReadSystemFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process that holds a whole-file lock on the file with inode `inode`, from the
// system's lock table; 0 when none is listed.
long LockingProcess(ino_t inode) {
    std::istringstream table(ReadSystemFile("/proc/locks"));
    for (std::string line; std::getline(table, line);) {
        // "1: FLOCK  ADVISORY  WRITE 4711 fd:01:123456 0 EOF"; waiters are marked "->".
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind) || kind == "->" || kind != "FLOCK") continue;
        if (!(fields >> mode >> access >> pid >> device)) continue;
        const auto colon = device.rfind(':');
        if (colon == std::string::npos) continue;
        if (std::strtoull(device.c_str() + colon + 1, nullptr, 10) == static_cast<unsigned long long>(inode)) return pid;
    }
    return 0;
}

// When process `pid` started, as local time; empty when the system does not say.
std::string StartOfProcess(long pid) {
    const std::string stat = ReadSystemFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');  // the command name may hold blanks and brackets
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields from the state (3rd) on; the start time is the 22nd.
    for (int k = 3; k < 22 && (fields >> field); ++k) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) return {};
    std::istringstream system(ReadSystemFile("/proc/stat"));
    long long boot = 0;
    for (std::string line; std::getline(system, line);) {
        if (line.rfind("btime ", 0) == 0) boot = std::atoll(line.c_str() + 6);
    }
    const long per_second = sysconf(_SC_CLK_TCK);
    if (boot == 0 || per_second <= 0) return {};
    const std::time_t started = static_cast<std::time_t>(boot + static_cast<long long>(ticks) / per_second);
    std::tm local{};
    localtime_r(&started, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The holder of a lock on the open file `fd` that this process could not take.
std::string HolderOf(int fd) {
    struct stat info {};
    const long pid = fstat(fd, &info) == 0 ? LockingProcess(info.st_ino) : 0;
    if (pid == 0) return "a process the system does not name";
    std::string command = ReadSystemFile("/proc/" + std::to_string(pid) + "/cmdline");
    while (!command.empty() && command.back() == '\0') command.pop_back();
    for (char& c : command) {
        if (c == '\0') c = ' ';
    }
    return LockHolderText(std::to_string(pid) + "\n" + StartOfProcess(pid) + "\n" + command + "\n");
}

}  // namespace

std::optional<std::string> LockOpenFile(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return std::nullopt;
    if (errno != EWOULDBLOCK) return std::nullopt;  // a file system without locks
    return HolderOf(fd);
}

void OutputLock::Closer::operator()(int* fd) const {
    if (fd == nullptr) return;
    close(*fd);  // releases the lock; the file stays for the next run
    delete fd;
}

OutputLock::OutputLock(int fd) : fd_(new int(fd)) {}

OutputLock::~OutputLock() = default;

Result<OutputLock> OutputLock::Take(const std::filesystem::path& lock_file, std::string_view what) {
    const int fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        return Failure{"Cannot open the lock file " + DisplayPath(lock_file) + ": " + std::strerror(error) + "."};
    }
    OutputLock lock(fd);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            return Failure{std::string(what) + " is being written by another run (" + LockHolderText(ReadAll(fd)) +
                           "); try again when it has ended."};
        }
        return Failure{"Cannot lock " + DisplayPath(lock_file) + ": " + std::strerror(error) + "."};
    }
    // Who holds the lock, for the message of a second run. Failing to record it changes nothing.
    const std::string holder = std::to_string(getpid()) + "\n" + NowText() + "\n" + OwnCommand() + "\n";
    if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = pwrite(fd, holder.data(), holder.size(), 0);
    }
    return lock;
}

Result<OutputLock> OutputLock::TakeFile(const std::filesystem::path& file, std::string_view description) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return OutputLock();
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return OutputLock();
    }
    OutputLock lock(fd);
    if (const auto holder = LockOpenFile(fd)) {
        return Failure{"Cannot write " + std::string(description) + " " + DisplayPath(file) +
                       ": another run is writing it (" + *holder + "). Wait until it has ended."};
    }
    return lock;
}

Result<OutputLock> OutputLock::TakeTiles(const std::filesystem::path& root, TileUse use) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OutputLock();
    OutputLock lock(fd);
    if (flock(fd, (use == TileUse::Import ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        // An import cut off while it moved its tiles into place is finished first.
        const auto finished = FinishCommitJournal(root);
        if (!finished) return Failure{finished.error()};
        return lock;
    }
    if (errno != EWOULDBLOCK) return OutputLock();  // a file system without locks
    const std::string holder = HolderOf(fd);
    if (use == TileUse::Import) {
        return Failure{"Cannot import into " + DisplayPath(root) + ": another run is using its pulse tiles (" + holder +
                       "). Wait until it has ended."};
    }
    return Failure{"Cannot read the pulse tiles of " + DisplayPath(root) + ": an import is writing them (" + holder +
                   "). Wait until it has ended."};
}

std::string LockHolderText(std::string_view lock_file_text) {
    std::istringstream in{std::string(lock_file_text)};
    std::string pid, started, command;
    std::getline(in, pid);
    std::getline(in, started);
    std::getline(in, command);
    if (pid.empty()) return "a process that has not named itself yet";
    std::string text = "process " + MessageItem(pid);
    if (!command.empty()) text += ", " + QuotedMessageItem(command);
    if (!started.empty()) text += ", started " + MessageItem(started);
    return text;
}

}  // namespace kuvo3
