#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vorn/statevector.h"

namespace vorn {
namespace {

using Body = std::function<void(std::size_t, std::size_t)>;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t min_parallel_length = 16384;

// How long a thread that waits for the others polls before it sleeps. The gates of a circuit come
// one loop after another, microseconds apart: a worker that polls is already running on its own
// core when the next loop starts. A sleeping one has to be woken, and the scheduler may first put
// it beside the thread that woke it, so that both halves of a pass share one core for a while.
// After a pause this long the threads sleep and leave the processor to others.
constexpr auto poll_time = std::chrono::microseconds(1000);

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Polls `done` until it holds or poll_time has passed; says whether it holds.
template <class Done>
bool poll(Done done) {
    const auto deadline = SteadyClock::now() + poll_time;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            pause_briefly();
        }
        if (SteadyClock::now() >= deadline) return done();
    }
}

// Persistent workers 1..count-1; the calling thread is worker 0. Thread i handles
// [i*chunk, min((i+1)*chunk, total)) with chunk = ceil(total / count).
//
// A loop is published by bumping `generation` after `task` and `total` are written; a worker that
// sees the new generation reads them, and counts `pending` down when its share is done. Waiting on
// either happens by polling first and then on a condition variable. A thread about to sleep
// registers in `sleepers` (under the mutex) before it checks once more, and the publisher checks
// `sleepers` after publishing: one of the two always sees the other, so no wake-up is lost.
class ThreadPool {
public:
    explicit ThreadPool(std::uint32_t thread_count) : count(thread_count) {
        workers.reserve(count - 1);
        for (std::uint32_t i = 1; i < count; ++i) workers.emplace_back([this, i] { work(i); });
    }

    ~ThreadPool() {
        stop.store(true);
        generation.fetch_add(1);
        wake(work_ready);
        for (std::thread& worker : workers) worker.join();
    }

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs one loop over every thread; rethrows the first exception any share threw, after all
    // shares have finished.
    void run(std::size_t n, const Body& body) {
        task = &body;
        total = n;
        failure = nullptr;
        pending.store(static_cast<std::int32_t>(count - 1));
        generation.fetch_add(1);
        wake(work_ready);
        std::exception_ptr own_failure;
        try {
            body(0, std::min(chunk_size(n), n));
        } catch (...) {
            own_failure = std::current_exception();
        }
        wait_for(work_done, [this] { return pending.load() == 0; });
        task = nullptr;
        std::exception_ptr first = own_failure ? own_failure : failure;
        failure = nullptr;
        if (first) std::rethrow_exception(first);
    }

    const std::uint32_t count;

private:
    std::size_t chunk_size(std::size_t n) const { return (n + count - 1) / count; }

    void wake(std::condition_variable& condition) {
        if (sleepers.load() == 0) return;
        { std::lock_guard<std::mutex> lock(mutex); }
        condition.notify_all();
    }

    template <class Done>
    void wait_for(std::condition_variable& condition, Done done) {
        if (poll(done)) return;
        std::unique_lock<std::mutex> lock(mutex);
        sleepers.fetch_add(1);
        condition.wait(lock, done);
        sleepers.fetch_sub(1);
    }

    void work(std::uint32_t index) {
        std::uint64_t seen = 0;
        for (;;) {
            wait_for(work_ready, [&] { return generation.load() != seen; });
            if (stop.load()) return;
            seen = generation.load();
            const Body* body = task;
            const std::size_t n = total;

            const std::size_t chunk = chunk_size(n);
            const std::size_t begin = index * chunk;
            if (begin < n) {
                try {
                    (*body)(begin, std::min(begin + chunk, n));
                } catch (...) {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!failure) failure = std::current_exception();
                }
            }
            if (pending.fetch_sub(1) == 1) wake(work_done);
        }
    }

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    const Body* task = nullptr;
    std::size_t total = 0;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::int32_t> pending{0};
    std::atomic<std::int32_t> sleepers{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
};

// Serialises the use of the pool: it runs one loop at a time, and replacing it must not race
// with a loop in flight.
std::mutex call_mutex;
std::unique_ptr<ThreadPool> pool;

}  // namespace

namespace internal {

// A loop that stays on the calling thread runs after the lock is released: simulations on
// several user threads then run their small loops side by side, and such a body may itself call
// parallel_for. Only loops spread over the pool hold the lock for their whole length.
void parallel_for(std::size_t n, const Body& body) {
    const std::uint32_t count = num_threads();
    std::unique_lock<std::mutex> lock(call_mutex);
    if (!pool || pool->count != count) {
        std::unique_ptr<ThreadPool> previous = std::move(pool);
        pool = std::make_unique<ThreadPool>(count);
        previous.reset();
    }
    if (count == 1 || n < min_parallel_length) {
        lock.unlock();
        if (n > 0) body(0, n);
        return;
    }
    pool->run(n, body);
}

}  // namespace internal
}  // namespace vorn
