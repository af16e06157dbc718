#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace kuvo3::testing {

// Whether this build runs under AddressSanitizer, whose allocator cannot live within a
// small address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The process's address space now (VmSize), in bytes; 0 when unknown.
inline std::size_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            std::size_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Limits for a child run: an address space of `extra_memory` bytes beyond what the process
// holds when it forks (0: no limit), and a largest file of `file_size` bytes (0: no limit;
// a larger write fails with EFBIG instead of raising SIGXFSZ).
struct ChildLimits {
    std::size_t extra_memory = 0;
    std::size_t file_size = 0;
};

// Runs `body` in a forked child under `limits` and returns the text it returned, or
// "child died: signal N" / "child exited N" when it did not come back with one.
inline std::string RunInChild(const ChildLimits& limits, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    const std::size_t base = AddressSpaceInUse();
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (limits.extra_memory != 0) {
            const rlimit memory{base + limits.extra_memory, base + limits.extra_memory};
            setrlimit(RLIMIT_AS, &memory);
        }
        if (limits.file_size != 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit files{limits.file_size, limits.file_size};
            setrlimit(RLIMIT_FSIZE, &files);
        }
        std::string text;
        try {
            text = "ok:" + body();
        } catch (const std::exception& e) {
            text = std::string("child threw: ") + e.what();
        } catch (...) {
            text = "child threw";
        }
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "child died: signal " + std::to_string(WTERMSIG(status));
    if (text.rfind("ok:", 0) != 0) return text.empty() ? "child exited " + std::to_string(WEXITSTATUS(status)) : text;
    return text.substr(3);
}

}  // namespace kuvo3::testing
