#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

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
