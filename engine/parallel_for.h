#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <vector>

#include "common/worker_pool.h"

namespace kuvo3 {

// Calls work(index, worker) for every index in [0, count) on the pool's threads (worker in
// [0, max(threads, 1))), or on this thread when the pool has none; returns when all are
// done. Each index is handled exactly once, so results written by index do not depend on
// the number of threads. An exception thrown by `work` stops its worker and is thrown
// here once every worker has stopped.
template <class Work>
void ParallelFor(WorkerPool& pool, std::int64_t count, Work&& work) {
    const std::size_t workers = pool.threads() == 0 ? 1 : pool.threads();
    std::atomic<std::int64_t> next{0};
    std::vector<std::shared_future<void>> done;
    done.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        done.push_back(pool.Submit([&next, &work, count, w] {
            const auto worker = static_cast<std::int32_t>(w);
            for (std::int64_t i = next++; i < count; i = next++) work(i, worker);
        }));
    }
    for (const auto& job : done) job.wait();
    for (const auto& job : done) job.get();
}

}  // namespace kuvo3
