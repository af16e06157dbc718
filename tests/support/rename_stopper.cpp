// Preloaded into a program under test: with KUVO3_STOP_AT_RENAME=N the program kills itself
// (SIGKILL, as an operator or the system would) just before its rename number N (from 0),
// so a test can stop it at every step of moving its files into place.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = [] {
        Rename f = nullptr;
        void* symbol = dlsym(RTLD_NEXT, "rename");
        std::memcpy(&f, &symbol, sizeof f);
        return f;
    }();
    static long left = [] {
        const char* n = std::getenv("KUVO3_STOP_AT_RENAME");
        return n != nullptr ? std::atol(n) : -1L;
    }();
    if (left == 0) std::raise(SIGKILL);
    if (left > 0) --left;
    return real(from, to);
}
