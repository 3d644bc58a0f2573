#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "statevector/worker_pool.h"
#include "statevector_test_support.h"
#include "vorn/statevector.h"

namespace vorn {

using namespace statevector_testing;

using Calls = std::vector<std::pair<std::size_t, std::size_t>>;

struct RecordedLoop {
    Calls calls;
    bool first_on_caller = false;
};

RecordedLoop record_loop(std::size_t n) {
    RecordedLoop loop;
    std::mutex mutex;
    const std::thread::id caller = std::this_thread::get_id();
    internal::parallel_for(n, [&](std::size_t begin, std::size_t end) {
        std::lock_guard<std::mutex> lock(mutex);
        loop.calls.emplace_back(begin, end);
        if (begin == 0) loop.first_on_caller = std::this_thread::get_id() == caller;
    });
    std::sort(loop.calls.begin(), loop.calls.end());
    return loop;
}

// The threads a split loop of `shares` shares runs on (as many as the configured count).
std::set<std::thread::id> loop_threads(std::size_t shares) {
    std::set<std::thread::id> threads;
    std::mutex mutex;
    internal::parallel_for(shares * 16384, [&](std::size_t, std::size_t) {
        std::lock_guard<std::mutex> lock(mutex);
        threads.insert(std::this_thread::get_id());
    });
    return threads;
}

// Calls run_on_pool_threads(threads, task) and returns the threads the calls ran on, one entry per
// call. Each call waits (up to a few seconds) until `together` calls have started, so calls meant to
// run at once that ran one after another show as a timeout.
std::vector<std::thread::id> task_threads(std::size_t threads, std::size_t together,
                                          const std::function<void()>& task = [] {}) {
    std::vector<std::thread::id> ran;
    std::mutex mutex;
    std::atomic<std::size_t> started{0};
    internal::run_on_pool_threads(threads, [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(std::this_thread::get_id());
        }
        ++started;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (started.load() < together && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_GE(started.load(), together) << "the calls did not run at once";
        task();
    });
    return ran;
}

TEST(ParallelFor, SplitsIntoEqualChunksWithTheCallerTakingTheFirst) {
    ThreadCountGuard guard;
    struct Case {
        unsigned threads;
        std::size_t n;
        Calls calls;
    };
    const Case cases[] = {
        {1, 100000, {{0, 100000}}},
        {4, 16383, {{0, 16383}}},
        {4, 16384, {{0, 4096}, {4096, 8192}, {8192, 12288}, {12288, 16384}}},
        {3, 20000, {{0, 6667}, {6667, 13334}, {13334, 20000}}},
        {4, 1, {{0, 1}}},
        {4, 0, {}},
        {1, 0, {}},
    };
    for (const Case& c : cases) {
        set_num_threads(c.threads);
        EXPECT_EQ(num_threads(), c.threads);
        const RecordedLoop loop = record_loop(c.n);
        EXPECT_EQ(loop.calls, c.calls) << c.threads << " threads, n = " << c.n;
        if (!c.calls.empty()) {
            EXPECT_TRUE(loop.first_on_caller);
        }
    }
}

TEST(ParallelFor, FollowsAChangeOfThreadCount) {
    ThreadCountGuard guard;
    set_num_threads(4);
    EXPECT_EQ(record_loop(16384).calls.size(), 4u);
    set_num_threads(2);
    EXPECT_EQ(record_loop(16384).calls, (Calls{{0, 8192}, {8192, 16384}}));
    set_num_threads(0);
    const unsigned hardware = std::thread::hardware_concurrency();
    EXPECT_EQ(num_threads(), hardware == 0 ? 1u : hardware);
}

TEST(ParallelFor, SerialisesConcurrentCallers) {
    ThreadCountGuard guard;
    set_num_threads(2);
    std::atomic<int> inside[2] = {0, 0};
    std::atomic<bool> overlapped{false};
    auto caller = [&](int me) {
        for (int loop = 0; loop < 200; ++loop) {
            internal::parallel_for(16384, [&](std::size_t, std::size_t) {
                ++inside[me];
                if (inside[1 - me].load() != 0) overlapped = true;
                std::this_thread::yield();
                --inside[me];
            });
        }
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped.load());
}

TEST(ParallelFor, RethrowsABodyExceptionAfterEveryThreadFinished) {
    ThreadCountGuard guard;
    set_num_threads(2);
    for (std::size_t thrower : {std::size_t{0}, std::size_t{16384}}) {
        std::atomic<int> finished{0};
        try {
            internal::parallel_for(32768, [&](std::size_t begin, std::size_t) {
                if (begin == thrower) throw std::runtime_error("body failed");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "body failed");
        }
        EXPECT_EQ(finished.load(), 1) << "thrower chunk " << thrower;
    }
    EXPECT_EQ(record_loop(32768).calls.size(), 2u);  // the pool still works
}

// Threads that wait longer than they poll go to sleep; a loop must still wake them, and the caller
// must still be woken when a worker's share outlasts its own. A lost wake-up hangs this test.
TEST(ParallelFor, WakesThreadsThatWentToSleep) {
    ThreadCountGuard guard;
    set_num_threads(3);
    for (int round = 0; round < 20; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 == 0 ? 3 : 0));
        std::atomic<int> shares{0};
        internal::parallel_for(3 * 16384, [&](std::size_t begin, std::size_t) {
            if (begin != 0 && round % 4 < 2) std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ++shares;
        });
        EXPECT_EQ(shares.load(), 3) << "round " << round;
    }
}

// ---- Tasks on the pool (what shots side by side run on)

// A task runs at once on as many of the pool's threads as asked (no more than the pool has), the
// caller among them: the very threads the loops use, with no thread started for it.
TEST(PoolTasks, RunAtOnceOnThePoolsOwnThreads) {
    ThreadCountGuard guard;
    set_num_threads(3);
    const std::set<std::thread::id> pool = loop_threads(3);
    ASSERT_EQ(pool.size(), 3u);
    const std::thread::id caller = std::this_thread::get_id();
    struct Case {
        std::size_t asked, calls;
    };
    for (const Case c : {Case{3, 3}, Case{2, 2}, Case{8, 3}, Case{1, 1}, Case{0, 1}}) {
        const std::vector<std::thread::id> ran = task_threads(c.asked, c.calls);
        const std::set<std::thread::id> distinct(ran.begin(), ran.end());
        EXPECT_EQ(ran.size(), c.calls) << c.asked << " asked";
        EXPECT_EQ(distinct.size(), c.calls) << c.asked << " asked";
        EXPECT_TRUE(distinct.count(caller)) << c.asked << " asked";
        for (std::thread::id id : distinct) EXPECT_TRUE(pool.count(id)) << c.asked << " asked";
    }
    EXPECT_EQ(loop_threads(3), pool);  // the same workers still serve the loops
}

// Inside a pool job (a task, or a share of a split loop) a loop runs whole on its own thread, and a
// task once: the nesting rule, which also keeps a job from waiting for the pool it runs on.
TEST(PoolTasks, LoopsAndTasksInsideAPoolJobRunInline) {
    ThreadCountGuard guard;
    set_num_threads(4);
    const std::size_t n = 4 * 16384;
    auto nested = [&] {
        const RecordedLoop loop = record_loop(n);
        EXPECT_EQ(loop.calls, (Calls{{0, n}}));
        EXPECT_TRUE(loop.first_on_caller);
        const std::thread::id here = std::this_thread::get_id();
        const std::vector<std::thread::id> ran = task_threads(4, 1);
        EXPECT_EQ(ran, std::vector<std::thread::id>{here});
    };
    EXPECT_EQ(task_threads(4, 4, nested).size(), 4u);
    std::atomic<int> shares{0};
    internal::parallel_for(n, [&](std::size_t, std::size_t) {
        nested();
        ++shares;
    });
    EXPECT_EQ(shares.load(), 4);
    EXPECT_EQ(record_loop(n).calls.size(), 4u);  // outside a job, loops split again
}

TEST(PoolTasks, RethrowTheFirstFailureAfterEveryCallFinished) {
    ThreadCountGuard guard;
    set_num_threads(3);
    const std::thread::id caller = std::this_thread::get_id();
    for (bool on_caller : {true, false}) {
        std::atomic<bool> thrown{false};
        std::atomic<int> finished{0};
        try {
            internal::run_on_pool_threads(3, [&] {
                if ((std::this_thread::get_id() == caller) == on_caller && !thrown.exchange(true))
                    throw std::runtime_error("task failed");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task failed");
        }
        EXPECT_EQ(finished.load(), 2) << (on_caller ? "thrown on the caller" : "thrown on a worker");
    }
    // The pool still serves loops and tasks.
    EXPECT_EQ(record_loop(3 * 16384).calls.size(), 3u);
    EXPECT_EQ(task_threads(3, 3).size(), 3u);
}

// Tasks hold the pool for as long as they run, and may wait on locks of their own (an interrupt
// check may take the interpreter's lock, which a caller of a loop may hold): nobody waits for them.
// A loop or a task from another thread runs on that thread instead.
TEST(PoolTasks, OtherCallersDoNotWaitForTasks) {
    ThreadCountGuard guard;
    set_num_threads(2);
    std::atomic<bool> started{false}, release{false};
    std::thread shots([&] {
        internal::run_on_pool_threads(2, [&] {
            started = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!release.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (!started.load()) std::this_thread::yield();
    const RecordedLoop loop = record_loop(2 * 16384);
    EXPECT_EQ(loop.calls, (Calls{{0, 2 * 16384}}));
    EXPECT_TRUE(loop.first_on_caller);
    EXPECT_EQ(task_threads(2, 1), std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_FALSE(release.load());
    release = true;
    shots.join();
    EXPECT_EQ(record_loop(2 * 16384).calls.size(), 2u);
}

// A count past the cap is refused and leaves the count as it was; the cap itself, and the hardware
// count it always allows, are accepted.
TEST(ThreadCountCap, CountsPastItAreRefused) {
    ThreadCountGuard guard;
    const unsigned cap = internal::max_thread_count();
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(cap, std::max(1024u, hardware));
    set_num_threads(3);
    for (const unsigned asked : {cap + 1, 1000000u, 4294967295u}) {
        try {
            set_num_threads(asked);
            ADD_FAILURE() << "no exception for " << asked;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "vorn: " + std::to_string(asked) + " threads is more than the " +
                                                 std::to_string(cap) + " the worker pool may have");
        }
        EXPECT_EQ(num_threads(), 3u);
    }
    set_num_threads(cap);
    EXPECT_EQ(num_threads(), cap);
    set_num_threads(0);
    EXPECT_EQ(num_threads(), hardware);
}

// In a child process whose address space has room for about a hundred thread stacks, a pool of the
// cap cannot start: the loop throws std::system_error saying how many workers could not be started,
// the started ones are stopped and joined (nothing waits on a destroyed pool), the same loop fails
// the same way, and a smaller count then works.
TEST(ThreadPoolStart, AFailureToStartThreadsIsReportedAndLeavesThePoolUsable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own mappings do not fit under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        const unsigned cap = internal::max_thread_count();
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{mapped + (rlim_t{1} << 30), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
        set_num_threads(cap);
        const std::string start = "vorn: could not start ";
        const std::string rest = " of the " + std::to_string(cap - 1) + " worker threads of a pool of " +
                                 std::to_string(cap) + " threads: ";
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                internal::parallel_for(16384 * cap, [](std::size_t, std::size_t) {});
                std::exit(3);
            } catch (const std::system_error& e) {
                const std::string message = e.what();
                if (message.compare(0, start.size(), start) != 0) std::exit(4);
                if (message.find(rest) == std::string::npos) std::exit(5);
                const unsigned long not_started = std::stoul(message.substr(start.size()));
                if (not_started == 0 || not_started >= cap) std::exit(6);
            }
        }
        set_num_threads(4);
        if (record_loop(16384).calls != Calls{{0, 4096}, {4096, 8192}, {8192, 12288}, {12288, 16384}})
            std::exit(7);
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
#endif
}

// Run only by the ctest entries that start a fresh process with VORN_NUM_THREADS set (or unset)
// and the count it should give in VORN_EXPECTED_THREADS.
TEST(ThreadCountFromEnvironment, IsDecidedOnFirstUse) {
    const char* expected = std::getenv("VORN_EXPECTED_THREADS");
    if (expected == nullptr) GTEST_SKIP() << "needs a fresh process with VORN_EXPECTED_THREADS";
    EXPECT_EQ(num_threads(), static_cast<unsigned>(std::atoi(expected)));
    // Once decided, the environment is not read again; set_num_threads overrides it.
    setenv("VORN_NUM_THREADS", "7", 1);
    EXPECT_EQ(num_threads(), static_cast<unsigned>(std::atoi(expected)));
    set_num_threads(3);
    EXPECT_EQ(num_threads(), 3u);
    set_num_threads(1);
}

}  // namespace vorn
