// The default random engines: one pair per thread, kept apart, made on the heap on a thread's first
// use, where a failed allocation is std::bad_alloc rather than the end of the process.

#include "simulation/engines.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <new>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "vorn/simulation.h"

namespace {

// Lets a test make the next allocations on its own thread fail.
thread_local bool refuse_allocations = false;

}  // namespace

// Kept out of line: inlined into a caller, GCC would take the free() below for one that does not
// match the new that allocated (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (refuse_allocations) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using vorn::internal::default_measure_engine;
using vorn::internal::default_sample_engine;

TEST(DefaultEngines, EachThreadHasItsOwnPairKeptApart) {
    constexpr std::size_t n_threads = 4;
    std::vector<std::vector<const std::mt19937*>> per_thread(n_threads);
    std::barrier all_made(n_threads);  // every thread's engines exist at once when compared
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < n_threads; ++t) {
        threads.emplace_back([&per_thread, &all_made, t] {
            // The same engines on every call of a thread; drawing from one leaves the other alone.
            std::mt19937& measure = default_measure_engine();
            std::mt19937& sample = default_sample_engine();
            const std::mt19937 sample_before = sample;
            measure();
            EXPECT_EQ(&default_measure_engine(), &measure);
            EXPECT_EQ(&default_sample_engine(), &sample);
            EXPECT_TRUE(sample == sample_before);
            per_thread[t] = {&measure, &sample};
            all_made.arrive_and_wait();
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<const std::mt19937*> distinct;
    for (const auto& pair : per_thread) distinct.insert(pair.begin(), pair.end());
    EXPECT_EQ(distinct.size(), 2 * n_threads);
}

TEST(DefaultEngines, AFailedFirstAllocationIsBadAllocAndALaterCallSucceeds) {
    std::thread([] {
        refuse_allocations = true;
        EXPECT_THROW(default_measure_engine(), std::bad_alloc);
        EXPECT_THROW(default_sample_engine(), std::bad_alloc);
        refuse_allocations = false;
        std::mt19937& engine = default_measure_engine();
        EXPECT_EQ(&default_measure_engine(), &engine);
        // Once made, the engine needs no allocation.
        refuse_allocations = true;
        EXPECT_NO_THROW(default_measure_engine()());
        refuse_allocations = false;
        const vorn::State state{{{1.0, 0.0}, {0.0, 0.0}}};
        EXPECT_EQ(vorn::measure(state), 0u);
    }).join();
    // measure() without an engine reports the failure the same way.
    std::thread([] {
        const vorn::State state{{{1.0, 0.0}, {0.0, 0.0}}};
        refuse_allocations = true;
        EXPECT_THROW(vorn::measure(state), std::bad_alloc);
        refuse_allocations = false;
    }).join();
}

}  // namespace
