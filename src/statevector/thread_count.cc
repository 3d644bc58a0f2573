#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "vorn/statevector.h"

namespace vorn {
namespace {

// 0 until decided, by the environment on first use or by set_num_threads.
std::atomic<std::uint32_t> thread_count{0};

std::uint32_t count_from_environment() {
    const char* text = std::getenv("VORN_NUM_THREADS");
    if (text == nullptr) return 1;
    const auto value = static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
    return value >= 1 ? static_cast<std::uint32_t>(value) : 1;
}

}  // namespace

void set_num_threads(unsigned n) {
    if (n == 0) {
        n = std::thread::hardware_concurrency();
        if (n == 0) n = 1;
    }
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
