#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <random>
#include <vector>

#include "statevector/worker_pool.h"
#include "vorn/statevector.h"

// Shots that each carry a state (or a tableau) of their own run side by side, one shot per thread
// at a time, on the threads of the worker pool that also splits the kernels' loops: one thread
// mechanism for both kinds of parallelism. A shot is a pool job, so the loops inside it run inline.
// Every shot runs on an engine seeded from the caller's engine in shot order, so a table of shots
// is the same whatever the number of threads that ran it.
namespace vorn::internal {

// One output of the caller's engine per shot, drawn in shot order. Shot k runs on an engine seeded
// with seeds[k], so a table of shots is the same whatever the number of threads that ran it, and row
// k is what the k-th of successive single-shot calls returns.
inline std::vector<std::uint32_t> shot_seeds(std::mt19937& engine, std::size_t shots) {
    std::vector<std::uint32_t> seeds(shots);
    for (std::uint32_t& seed : seeds) seed = static_cast<std::uint32_t>(engine());
    return seeds;
}

// The configured thread count, no more than the jobs, and no more workers than half the memory the
// system reports available holds when each keeps `copies` buffers of `bytes` (at least one: the
// calling thread's). Buffers under 16 MiB are let through without asking the system.
inline std::size_t side_by_side_workers(std::size_t jobs, std::uint64_t bytes, std::uint64_t copies = 1) {
    constexpr std::uint64_t memory_share_divisor = 2;
    std::size_t workers = std::min<std::size_t>(num_threads(), jobs);
    if (workers > 1 && bytes >= (std::uint64_t{16} << 20)) {
        const auto available = available_memory_bytes();
        const std::uint64_t room = available ? *available / memory_share_divisor / (copies * bytes) : 1;
        workers = std::max<std::size_t>(1, std::min<std::uint64_t>(workers, room));
    }
    return workers;
}

// Runs shot(k, scratch) for every k in [0, shots) on `workers` threads of the worker pool, the
// calling one included, each thread with a scratch of its own from make_scratch(). Shots are handed
// out one at a time, so which thread runs shot k varies (and fewer threads may take part: see
// run_on_pool_threads); a shot's result must depend on k alone. The first exception stops the
// handing out and is rethrown once every thread has finished. Shots side by side are the pool's
// job here, so a loop inside a shot runs inline: kernels called from a shot take the inline policy.
template <class MakeScratch, class Shot>
void run_side_by_side(std::size_t shots, std::size_t workers, MakeScratch make_scratch, Shot shot) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    run_on_pool_threads(workers, [&] {
        try {
            auto scratch = make_scratch();
            for (std::size_t k = next++; k < shots; k = next++) shot(k, scratch);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next = shots;
        }
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vorn::internal
