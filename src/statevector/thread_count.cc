#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "vorn/statevector.h"

namespace vorn {
namespace {

// 0 until decided, by the environment on first use or by set_num_threads.
std::atomic<std::uint32_t> thread_count{0};

std::uint32_t hardware_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

std::string thread_cap_message(unsigned asked) {
    return "vorn: " + std::to_string(asked) + " threads is more than the " +
           std::to_string(internal::max_thread_count()) + " the worker pool may have";
}

// A value above the cap is read as the cap: like the other rules for this variable, a setting that
// cannot be followed as written falls back to one that can, rather than failing on first use.
std::uint32_t count_from_environment() {
    const char* text = std::getenv("VORN_NUM_THREADS");
    if (text == nullptr) return 1;
    const auto value = static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
    return value >= 1 ? std::min(static_cast<std::uint32_t>(value), internal::max_thread_count()) : 1;
}

}  // namespace

namespace internal {

// Kernels split only loops of 16384 indices or more, so past a thousand threads a share is a few
// amplitudes; and every worker reserves a stack (8 MiB of address space by default), which a count
// of a million would turn into terabytes. The hardware's own count is always allowed.
unsigned max_thread_count() { return std::max<std::uint32_t>(1024, hardware_threads()); }

}  // namespace internal

void set_num_threads(unsigned n) {
    if (n > internal::max_thread_count()) throw std::invalid_argument(thread_cap_message(n));
    if (n == 0) n = hardware_threads();
    thread_count.exchange(n);
}

unsigned num_threads() {
    const std::uint32_t current = thread_count.load();
    if (current != 0) return current;
    const std::uint32_t decided = count_from_environment();
    thread_count.exchange(decided);
    return decided;
}

}  // namespace vorn
