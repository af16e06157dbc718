#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kuvo3 {

// The number of threads for `jobs` (0: one per core).
inline std::int32_t ThreadCount(std::int32_t jobs) {
    if (jobs > 0) return jobs;
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::thread::hardware_concurrency()));
}

// Calls work(index, worker) for every index in [0, count) on up to `threads` threads
// (worker in [0, threads)); returns when all are done. Each index is handled exactly once,
// so results written by index do not depend on the number of threads.
template <class Work>
void ParallelFor(std::int32_t threads, std::int64_t count, Work&& work) {
    const auto used = static_cast<std::int32_t>(std::min<std::int64_t>(std::max(threads, 1), std::max<std::int64_t>(count, 1)));
    std::atomic<std::int64_t> next{0};
    const auto run = [&](std::int32_t worker) {
        for (std::int64_t i = next++; i < count; i = next++) work(i, worker);
    };
    std::vector<std::jthread> pool;
    for (std::int32_t w = 1; w < used; ++w) pool.emplace_back(run, w);
    run(0);
}

}  // namespace kuvo3
