#include "simulation/side_by_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "vorn/statevector.h"

namespace vorn {
namespace {

class ThreadCountGuard {
public:
    ~ThreadCountGuard() { set_num_threads(1); }
};

// The threads a split loop runs on: the pool's workers and the caller.
std::set<std::thread::id> pool_threads() {
    std::set<std::thread::id> threads;
    std::mutex mutex;
    internal::parallel_for(num_threads() * 16384, [&](std::size_t, std::size_t) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    return threads;
}

// What each shot and each scratch saw.
struct Record {
    std::vector<std::uint64_t> results;
    std::vector<int> runs;                 // per shot, how often it ran
    std::set<std::thread::id> threads;     // that ran shots
    std::size_t scratches = 0;             // made
    std::vector<std::size_t> inner_calls;  // per shot, calls of a loop inside it
};

// Shot k's result is a function of k computed through a scratch that keeps the previous shot's
// value: a result that leaked from another shot would show.
Record run_shots(std::size_t shots, std::size_t workers) {
    Record record;
    record.results.assign(shots, 0);
    record.runs.assign(shots, 0);
    record.inner_calls.assign(shots, 0);
    std::mutex mutex;
    internal::run_side_by_side(
        shots, workers,
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++record.scratches;
            return std::vector<std::uint64_t>{7};
        },
        [&](std::size_t k, std::vector<std::uint64_t>& scratch) {
            scratch[0] = scratch[0] * 0 + k * k + 3;
            std::atomic<std::size_t> calls{0};
            internal::parallel_for(4 * 16384, [&](std::size_t, std::size_t) { ++calls; });
            record.results[k] = scratch[0];
            record.inner_calls[k] = calls.load();
            std::lock_guard<std::mutex> lock(mutex);
            ++record.runs[k];
            record.threads.insert(std::this_thread::get_id());
        });
    return record;
}

// Every shot runs once, on the pool's own threads (no thread is started per call), each thread with
// one scratch; a loop inside a shot runs inline, with one worker too; the results are the same for
// any worker count.
TEST(SideBySide, ShotsRunOnceEachOnThePoolsThreads) {
    ThreadCountGuard guard;
    const std::size_t shots = 300;
    std::vector<std::uint64_t> expected(shots);
    for (std::size_t k = 0; k < shots; ++k) expected[k] = k * k + 3;
    for (unsigned threads : {1u, 3u}) {
        set_num_threads(threads);
        const std::set<std::thread::id> pool = pool_threads();
        for (std::size_t workers : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            if (workers > threads) continue;
            const Record record = run_shots(shots, workers);
            EXPECT_EQ(record.results, expected) << threads << " threads, " << workers << " workers";
            EXPECT_EQ(record.runs, std::vector<int>(shots, 1));
            EXPECT_EQ(record.inner_calls, std::vector<std::size_t>(shots, 1));
            EXPECT_LE(record.scratches, workers);
            EXPECT_LE(record.threads.size(), record.scratches);
            for (std::thread::id id : record.threads) EXPECT_TRUE(pool.count(id));
        }
        EXPECT_EQ(pool_threads(), pool);
    }
}

// The first failure stops the handing out, and is rethrown only once every shot that started has
// finished; the pool serves loops and shots as before afterwards.
TEST(SideBySide, FirstFailureStopsTheShotsAndIsRethrownAfterAllFinished) {
    ThreadCountGuard guard;
    for (std::size_t workers : {std::size_t{1}, std::size_t{3}}) {
        set_num_threads(3);
        std::atomic<int> started{0}, finished{0};
        try {
            internal::run_side_by_side(
                1000, workers, [] { return 0; },
                [&](std::size_t k, int&) {
                    ++started;
                    if (k == 5) throw std::runtime_error("shot 5 failed");
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ++finished;
                });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "shot 5 failed");
        }
        EXPECT_EQ(started.load(), finished.load() + 1) << workers << " workers";
        if (workers == 1) {
            EXPECT_EQ(started.load(), 6);
        } else {
            EXPECT_LT(started.load(), 1000);
        }
        EXPECT_EQ(pool_threads().size(), 3u);
        EXPECT_EQ(run_shots(50, 3).runs, std::vector<int>(50, 1));
    }
}

// The worker count: the configured threads, no more than the jobs; buffers under 16 MiB are let
// through without asking the system, and no system has room for two buffers of 2^62 bytes.
TEST(SideBySide, WorkersFollowThreadsJobsAndMemory) {
    ThreadCountGuard guard;
    struct Case {
        unsigned threads;
        std::size_t jobs;
        std::uint64_t bytes;
        std::size_t workers;
    };
    const Case cases[] = {
        {4, 10, 1024, 4}, {4, 2, 1024, 2},       {1, 10, 1024, 1},
        {4, 0, 1024, 0},  {4, 10, 15u << 20, 4}, {4, 10, std::uint64_t{1} << 62, 1},
    };
    for (const Case& c : cases) {
        set_num_threads(c.threads);
        EXPECT_EQ(internal::side_by_side_workers(c.jobs, c.bytes), c.workers)
            << c.threads << " threads, " << c.jobs << " jobs, " << c.bytes << " bytes";
    }
}

}  // namespace
}  // namespace vorn
