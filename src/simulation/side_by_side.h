#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::internal {

// Runs shot(k, scratch) for every k in [0, shots) on `workers` threads, the calling one included,
// each thread with a scratch of its own from make_scratch(). Shots are handed out one at a time, so
// which thread runs shot k varies; a shot's result must depend on k alone. The first exception
// stops the handing out and is rethrown once every thread has finished.
template <class MakeScratch, class Shot>
void run_side_by_side(std::size_t shots, std::size_t workers, MakeScratch make_scratch, Shot shot) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        try {
            auto scratch = make_scratch();
            for (std::size_t k = next++; k < shots; k = next++) shot(k, scratch);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next = shots;
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vorn::internal
