#include "statevector/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "statevector/thread_slot.h"
#include "vorn/statevector.h"

namespace vorn {
namespace {

using Body = std::function<void(std::size_t, std::size_t)>;
using Task = std::function<void()>;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t min_parallel_length = 16384;

// How long a thread that waits for the others polls before it sleeps. The gates of a circuit come
// one loop after another, microseconds apart: a worker that polls is already running on its own
// core when the next loop starts. A sleeping one has to be woken, and the scheduler may first put
// it beside the thread that woke it, so that both halves of a pass share one core for a while.
// After a pause this long the threads sleep and leave the processor to others.
constexpr auto poll_time = std::chrono::microseconds(1000);

// Set on a thread while it runs its share of a pool job: always on the pool's workers, and on the
// calling thread during its own share. A loop started there runs inline (the nesting rule). The
// slot holds the address of `inside_marker` when set, null otherwise.
char inside_marker;

const internal::ThreadSlot& inside_slot() {
    static const internal::ThreadSlot slot;
    return slot;
}

bool inside_pool_job() { return inside_slot().get() != nullptr; }

// Marks the calling thread as inside a pool job for its lifetime. Only the constructor can fail (a
// thread's first store in the slot), before anything is marked.
class InsideJob {
public:
    InsideJob() : outer_(inside_slot().get()) { inside_slot().set(&inside_marker); }
    ~InsideJob() { inside_slot().try_set(outer_); }
    InsideJob(const InsideJob&) = delete;
    InsideJob& operator=(const InsideJob&) = delete;

private:
    void* const outer_;
};

// Why a pool could not be built, with the error the system gave (which follows a colon).
std::string start_failure_message(std::uint32_t not_started, std::uint32_t count) {
    return "vorn: could not start " + std::to_string(not_started) + " of the " + std::to_string(count - 1) +
           " worker threads of a pool of " + std::to_string(count) + " threads";
}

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

// Persistent workers 1..count-1; the calling thread is worker 0. A job is either a loop, where
// thread i handles [i*chunk, min((i+1)*chunk, total)) with chunk = ceil(total / count), or a task,
// which threads 0 .. threads-1 each call once.
//
// A job is published by bumping `generation` after `job_` is written; a worker that sees the new
// generation reads it, and counts `pending` down when its share is done. Waiting on either happens
// by polling first and then on a condition variable. A thread about to sleep registers in
// `sleepers` (under the mutex) before it checks once more, and the publisher checks `sleepers`
// after publishing: one of the two always sees the other, so no wake-up is lost.
//
// The constructor either leaves every worker running and marked as inside a pool job, or stops and
// joins the ones it started and throws std::system_error saying how many could not be started: the
// threads wait on the pool's own members, which must not be destroyed under them.
class ThreadPool {
public:
    explicit ThreadPool(std::uint32_t thread_count) : count(thread_count) {
        inside_slot();  // made before any worker needs it
        pending.store(static_cast<std::int32_t>(count - 1));
        try {
            workers.reserve(count - 1);
            for (std::uint32_t i = 1; i < count; ++i) workers.emplace_back([this, i] { work(i); });
        } catch (const std::system_error& error) {
            give_up(count - 1 - static_cast<std::uint32_t>(workers.size()), error.code());
        } catch (const std::bad_alloc&) {
            give_up(count - 1 - static_cast<std::uint32_t>(workers.size()),
                    std::make_error_code(std::errc::not_enough_memory));
        }
        // Each worker counts `pending` down once it is marked; one that found no room for its mark
        // has ended instead of taking jobs.
        wait_for(work_done, [this] { return pending.load() == 0; });
        if (unmarked.load() != 0)
            give_up(unmarked.load(), std::make_error_code(std::errc::not_enough_memory));
    }

    ~ThreadPool() { stop_workers(); }

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void run_loop(std::size_t n, const Body& body) { run({&body, n, nullptr, 0}); }

    // `threads` at most count.
    void run_task(std::uint32_t threads, const Task& task) { run({nullptr, 0, &task, threads}); }

    const std::uint32_t count;

private:
    struct Job {
        const Body* body;  // a loop over [0, total), or null
        std::size_t total;
        const Task* task;  // a task for threads 0 .. threads-1, or null
        std::uint32_t threads;
    };

    std::size_t chunk_size(std::size_t n) const { return (n + count - 1) / count; }

    void share(std::uint32_t index, const Job& job) const {
        if (job.task != nullptr) {
            if (index < job.threads) (*job.task)();
            return;
        }
        const std::size_t chunk = chunk_size(job.total);
        const std::size_t begin = index * chunk;
        if (begin < job.total) (*job.body)(begin, std::min(begin + chunk, job.total));
    }

    // Runs one job on every thread; rethrows the first exception any share threw, after all
    // shares have finished.
    void run(const Job& job) {
        job_ = job;
        failure = nullptr;
        pending.store(static_cast<std::int32_t>(count - 1));
        generation.fetch_add(1);
        wake(work_ready);
        std::exception_ptr own_failure;
        try {
            const InsideJob inside;
            share(0, job);
        } catch (...) {
            own_failure = std::current_exception();
        }
        wait_for(work_done, [this] { return pending.load() == 0; });
        job_ = {};
        std::exception_ptr first = own_failure ? own_failure : failure;
        failure = nullptr;
        if (first) std::rethrow_exception(first);
    }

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

    void stop_workers() {
        stop.store(true);
        generation.fetch_add(1);
        wake(work_ready);
        for (std::thread& worker : workers) worker.join();
    }

    [[noreturn]] void give_up(std::uint32_t not_started, std::error_code code) {
        stop_workers();
        throw std::system_error(code, start_failure_message(not_started, count));
    }

    void work(std::uint32_t index) {
        // A worker stays marked for its whole life, so this is its only store in the slot.
        const bool marked = inside_slot().try_set(&inside_marker);
        if (!marked) unmarked.fetch_add(1);
        if (pending.fetch_sub(1) == 1) wake(work_done);
        if (!marked) return;
        std::uint64_t seen = 0;
        for (;;) {
            wait_for(work_ready, [&] { return generation.load() != seen; });
            if (stop.load()) return;
            seen = generation.load();
            const Job job = job_;
            try {
                share(index, job);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure) failure = std::current_exception();
            }
            if (pending.fetch_sub(1) == 1) wake(work_done);
        }
    }

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    Job job_{};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::int32_t> pending{0};
    std::atomic<std::int32_t> sleepers{0};
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> unmarked{0};  // workers that could not mark themselves, at start
    std::exception_ptr failure;
};

// The pool serves one job at a time, and replacing it must not race with a job in flight: a caller
// holds the pool for the length of its job. A split loop is short and waits for nothing, so a
// caller that finds the pool held by a loop waits for it. Tasks (shots side by side) hold it for as
// long as they run and may wait on other locks (an interrupt check may take the interpreter's), so
// nobody waits for them: a caller that finds the pool held by tasks runs its job on its own thread.
enum class Holder { none, loop, tasks };

std::mutex holder_mutex;
std::condition_variable holder_released;
Holder holder = Holder::none;
std::unique_ptr<ThreadPool> pool;

class Holding {
public:
    // Takes the pool for `kind` unless tasks hold it; waits while a loop does.
    explicit Holding(Holder kind) {
        std::unique_lock<std::mutex> lock(holder_mutex);
        holder_released.wait(lock, [] { return holder != Holder::loop; });
        if (holder == Holder::tasks) return;
        holder = kind;
        held_ = true;
    }

    ~Holding() { release(); }

    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

    bool held() const { return held_; }

    void release() {
        if (!held_) return;
        held_ = false;
        {
            std::lock_guard<std::mutex> lock(holder_mutex);
            holder = Holder::none;
        }
        holder_released.notify_all();
    }

private:
    bool held_ = false;
};

// Builds the pool for `count` threads if there is none or it has another count (only while held).
// When the new pool cannot start its threads, the current one stays and the next call tries again.
void install(std::uint32_t count) {
    if (pool && pool->count == count) return;
    std::unique_ptr<ThreadPool> built = std::make_unique<ThreadPool>(count);
    pool.swap(built);
    built.reset();  // the previous pool: its workers are joined here
}

}  // namespace

namespace internal {

// A loop that stays on the calling thread runs after the pool is released: simulations on several
// user threads then run their small loops side by side. Only loops spread over the pool hold it
// for their whole length.
void parallel_for(std::size_t n, const Body& body) {
    // The nesting rule: inside a pool job the pool is busy with the job itself.
    if (inside_pool_job()) {
        if (n > 0) body(0, n);
        return;
    }
    const std::uint32_t count = num_threads();
    Holding holding(Holder::loop);
    if (holding.held()) install(count);
    if (!holding.held() || count == 1 || n < min_parallel_length) {
        holding.release();
        if (n > 0) body(0, n);
        return;
    }
    pool->run_loop(n, body);
}

// A task that runs alone on the calling thread is still a pool job for the loops inside it, so that
// they run inline whether or not the task found threads to share: the nesting rule does not depend
// on the worker count.
void run_on_pool_threads(std::size_t threads, const Task& task) {
    auto alone = [&] {
        const InsideJob inside;
        task();
    };
    if (threads <= 1 || inside_pool_job()) return alone();
    const std::uint32_t count = num_threads();
    Holding holding(Holder::tasks);
    if (!holding.held()) return alone();
    install(count);
    pool->run_task(static_cast<std::uint32_t>(std::min<std::size_t>(threads, count)), task);
}

}  // namespace internal
}  // namespace vorn
