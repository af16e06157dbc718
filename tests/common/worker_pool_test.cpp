/*
 * Checks that the pool returns results through shared futures, with threads or without. With zero
 * threads a job is deferred to the first get() on its future; with threads, destroying the pool
 * ends the running jobs and drops those still queued.
 */
#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace kuvo3 {
namespace {

TEST(WorkerPool, EveryJobGivesItsOwnResultWhateverTheThreadCount) {
    for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        WorkerPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        std::vector<std::shared_future<int>> results;
        for (int i = 0; i < 200; ++i) results.push_back(pool.Submit([i] { return i * i; }));
        for (int i = 0; i < 200; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)].get(), i * i) << threads;
    }
}

TEST(WorkerPool, WithoutThreadsAJobRunsWhenItsResultIsFirstAskedFor) {
    WorkerPool pool(0);
    std::vector<int> order;
    auto first = pool.Submit([&order] { order.push_back(1); return 1; });
    auto second = pool.Submit([&order] { order.push_back(2); return 2; });
    EXPECT_TRUE(order.empty());
    // Asking for the second result first shows that the order of asking decides, not the order of
    // submitting. The repeated get() on first reuses the stored value, so 1 appears once in the
    // order.
    second.get();
    first.get();
    first.get();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(WorkerPool, DroppingThePoolWaitsForRunningJobsAndAbandonsTheRest) {
    std::atomic<int> ran{0};
    std::vector<std::shared_future<int>> results;
    {
        WorkerPool pool(2);
        for (int i = 0; i < 1000; ++i) results.push_back(pool.Submit([&ran] { return ++ran; }));
    }
    // Every result is settled: a value for each job that ran, a broken promise for the rest.
    int values = 0;
    // The futures are declared outside the pool's block and outlive it. A zero wait tells settled
    // from pending, so a job that was dropped without settling its future fails here instead of
    // blocking get() forever.
    for (const auto& result : results) {
        ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        try {
            result.get();
            ++values;
        } catch (const std::future_error& e) {
            EXPECT_EQ(e.code(), std::future_errc::broken_promise);
        }
    }
    EXPECT_EQ(values, ran.load());
}

TEST(WorkerPool, ThreadsForZeroJobsIsOnePerCore) {
    EXPECT_GE(WorkerPool::ThreadsFor(0), 1U);
    EXPECT_EQ(WorkerPool::ThreadsFor(3), 3U);
}

}  // namespace
}  // namespace kuvo3
