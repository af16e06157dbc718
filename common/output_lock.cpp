#include "common/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace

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
