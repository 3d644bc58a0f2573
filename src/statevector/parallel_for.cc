#include <algorithm>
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

constexpr std::size_t min_parallel_length = 16384;

// Persistent workers 1..count-1; the calling thread is worker 0. Thread i handles
// [i*chunk, min((i+1)*chunk, total)) with chunk = ceil(total / count).
class ThreadPool {
public:
    explicit ThreadPool(std::uint32_t thread_count) : count(thread_count) {
        workers.reserve(count - 1);
        for (std::uint32_t i = 1; i < count; ++i) workers.emplace_back([this, i] { work(i); });
    }

    ~ThreadPool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++generation;
            stop = true;
        }
        work_ready.notify_all();
        for (std::thread& worker : workers) worker.join();
    }

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Runs one loop over every thread; rethrows the first exception any share threw, after all
    // shares have finished.
    void run(std::size_t n, const Body& body) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++generation;
            pending = static_cast<std::int32_t>(count - 1);
            task = &body;
            total = n;
            failure = nullptr;
        }
        work_ready.notify_all();
        std::exception_ptr own_failure;
        try {
            body(0, std::min(chunk_size(n), n));
        } catch (...) {
            own_failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mutex);
        work_done.wait(lock, [this] { return pending == 0; });
        task = nullptr;
        std::exception_ptr first = own_failure ? own_failure : failure;
        failure = nullptr;
        lock.unlock();
        if (first) std::rethrow_exception(first);
    }

    const std::uint32_t count;

private:
    std::size_t chunk_size(std::size_t n) const { return (n + count - 1) / count; }

    void work(std::uint32_t index) {
        std::uint64_t seen = 0;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            work_ready.wait(lock, [&] { return generation != seen || stop; });
            if (stop) return;
            seen = generation;
            const Body* body = task;
            const std::size_t n = total;
            lock.unlock();

            const std::size_t chunk = chunk_size(n);
            const std::size_t begin = index * chunk;
            std::exception_ptr own_failure;
            if (begin < n) {
                try {
                    (*body)(begin, std::min(begin + chunk, n));
                } catch (...) {
                    own_failure = std::current_exception();
                }
            }

            lock.lock();
            if (own_failure && !failure) failure = own_failure;
            if (--pending == 0) {
                lock.unlock();
                work_done.notify_one();
            }
        }
    }

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    const Body* task = nullptr;
    std::size_t total = 0;
    std::uint64_t generation = 0;
    std::int32_t pending = 0;
    bool stop = false;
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
