/*
 * Checks the loop that prepares jobs ahead on a worker pool while emitting them strictly in order.
 * RunInOrder takes a count, a limit on how far to prepare ahead, a prepare callback that returns a
 * future and an emit callback that uses it. The tests record both callbacks in a Trace and look at
 * order, look-ahead, early stops and exceptions.
 */
#include "engine/circle_run.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <vector>

#include "common/worker_pool.h"

namespace kuvo3 {
namespace {

// Jobs whose heavy work (k * k) runs on a pool; what the emitter saw and how far ahead
// of the emitted job preparing ever went.
struct Trace {
    std::vector<std::size_t> emitted;
    std::vector<int> values;
    std::size_t prepared = 0;
    std::size_t furthest_ahead = 0;
};

// The default fail_at of 99 lies beyond the counts used here, so a run without it ends as Done.
Spoken RunSquares(std::size_t count, std::size_t ahead, std::size_t threads, Trace& trace, std::size_t fail_at = 99,
                  Spoken failure = Spoken::Failed) {
    WorkerPool pool(threads);
    return RunInOrder(
        count, ahead,
        [&](std::size_t k) {
            ++trace.prepared;
            // The number of emitted jobs is also the index of the next one to emit, so the
            // difference is the look-ahead. Trace has no lock: both callbacks must run on the
            // calling thread, and just the squaring goes to the pool.
            trace.furthest_ahead = std::max(trace.furthest_ahead, k - trace.emitted.size());
            // k is captured by value because the job may run after this callback has returned.
            return pool.Submit([k] { return static_cast<int>(k * k); });
        },
        [&](std::size_t k, const std::shared_future<int>& value) {
            trace.emitted.push_back(k);
            trace.values.push_back(value.get());
            return k == fail_at ? failure : Spoken::Done;
        });
}

TEST(RunInOrder, EmitsEveryJobInOrderAndPreparesNoFurtherAheadThanAsked) {
    struct Case {
        std::size_t count, ahead, threads;
    };
    // The cases include no jobs at all, no look-ahead, a pool without threads and a look-ahead of
    // 20 that exceeds the 7 jobs and must not prepare jobs past the count.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 2}, Case{7, 0, 0}, Case{7, 1, 2}, Case{7, 3, 2}, Case{7, 20, 2}}) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " ahead " << c.ahead << " threads " << c.threads);
        Trace trace;
        EXPECT_EQ(RunSquares(c.count, c.ahead, c.threads, trace), Spoken::Done);
        ASSERT_EQ(trace.emitted.size(), c.count);
        for (std::size_t k = 0; k < c.count; ++k) {
            EXPECT_EQ(trace.emitted[k], k);
            EXPECT_EQ(trace.values[k], static_cast<int>(k * k));
        }
        EXPECT_EQ(trace.prepared, c.count);
        EXPECT_LE(trace.furthest_ahead, c.ahead);
    }
}

TEST(RunInOrder, StopsAtTheFirstJobThatIsNotDoneAndSaysHow) {
    for (const Spoken how : {Spoken::Failed, Spoken::Interrupted}) {
        Trace trace;
        EXPECT_EQ(RunSquares(9, 2, 2, trace, 3, how), how);
        EXPECT_EQ(trace.emitted, (std::vector<std::size_t>{0, 1, 2, 3}));
        // Jobs 0 to 3 are emitted, the failing one included, and at most two more are prepared
        // beyond job 3, which makes 6.
        EXPECT_LE(trace.prepared, 3U + 2U + 1U);
    }
}

TEST(RunInOrder, AWorkersExceptionReachesTheEmittingThread) {
    // Without threads the job throws inside get() on this thread; with two it throws on a worker
    // and the future carries the exception over. Both must look alike to the caller.
    for (const std::size_t threads : {0U, 2U}) {
        WorkerPool pool(threads);
        std::vector<std::size_t> emitted;
        EXPECT_THROW(RunInOrder(
                         5, 2,
                         [&](std::size_t k) {
                             return pool.Submit([k] {
                                 if (k == 2) throw std::runtime_error("worker failed");
                                 return static_cast<int>(k);
                             });
                         },
                         [&](std::size_t k, const std::shared_future<int>& value) {
                             // get() rethrows before push_back is reached, so job 2 leaves no
                             // trace in emitted.
                             value.get();
                             emitted.push_back(k);
                             return Spoken::Done;
                         }),
                     std::runtime_error);
        EXPECT_EQ(emitted, (std::vector<std::size_t>{0, 1}));
    }
}

}  // namespace
}  // namespace kuvo3
