#pragma once

#include <cstddef>
#include <deque>
#include <type_traits>
#include <utility>

namespace kuvo3 {

// How a job's turn to speak ended.
enum class Spoken { Done, Failed, Interrupted };

// Runs the jobs [0, count) in order on this thread. prepare(k) is called for each job in
// turn, up to `ahead` jobs before the one whose turn it is: it hands the job's heavy work
// to a pool's workers and returns what carries the result. emit(k, prepared) then speaks
// for job k, in job order, and is the only one that shows or writes anything. The run
// stops at the first job that is not Done and says how it ended. A worker's exception
// reaches this thread when emit takes the result that carries it.
template <class Prepare, class Emit>
Spoken RunInOrder(std::size_t count, std::size_t ahead, Prepare&& prepare, Emit&& emit) {
    using Prepared = std::invoke_result_t<Prepare&, std::size_t>;
    std::deque<Prepared> waiting;
    std::size_t next = 0;
    for (std::size_t k = 0; k < count; ++k) {
        while (next < count && next <= k + ahead) waiting.push_back(prepare(next++));
        Prepared current = std::move(waiting.front());
        waiting.pop_front();
        if (const Spoken spoken = emit(k, current); spoken != Spoken::Done) return spoken;
    }
    return Spoken::Done;
}

}  // namespace kuvo3
