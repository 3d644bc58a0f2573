#pragma once

#include <cstddef>
#include <functional>

// The process-wide worker pool serves two kinds of job: loops (parallel_for, declared in
// vorn/statevector.h, splits a kernel's index range into equal chunks) and tasks, declared here,
// which let work that is not one loop (shots side by side) use the same threads rather than
// starting threads of its own. Inside either kind of job, loops run inline (see loop_policy.h).
namespace vorn::internal {

// Calls task() at once on up to `threads` threads of the pool, the calling thread among them, and
// returns when every call has returned; the first exception a call throws is rethrown after all
// have finished. The calls must share the work out among themselves (a counter of jobs), since
// how many there are is not promised: task() runs once, on the calling thread, when `threads` is 1,
// inside a pool job, or when another caller's tasks hold the pool. Loops inside a task run inline
// in every case.
void run_on_pool_threads(std::size_t threads, const std::function<void()>& task);

}  // namespace vorn::internal
