#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace kuvo3 {

// A fixed set of worker threads taking jobs first come, first served. With no threads a
// job runs on the thread that first waits for its result, so a one-thread run does all
// its work in the order it asks for results. A job's exception is thrown to whoever takes
// its result. Destroying the pool drops the jobs not yet started and waits for the
// running ones.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    std::size_t threads() const { return threads_.size(); }

    template <class Job>
    std::shared_future<std::invoke_result_t<Job>> Submit(Job job);

    // The number of threads that `jobs` asks for: 0 means all cores.
    static std::size_t ThreadsFor(std::size_t jobs);

private:
    void Enqueue(std::function<void()> task);
    void Work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

template <class Job>
std::shared_future<std::invoke_result_t<Job>> WorkerPool::Submit(Job job) {
    using Value = std::invoke_result_t<Job>;
    if (threads_.empty()) return std::async(std::launch::deferred, std::move(job)).share();
    auto task = std::make_shared<std::packaged_task<Value()>>(std::move(job));
    std::shared_future<Value> result = task->get_future().share();
    Enqueue([task] { (*task)(); });
    return result;
}

}  // namespace kuvo3
