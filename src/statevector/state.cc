#include <complex>
#include <cstdint>
#include <vector>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "vorn/statevector.h"

namespace vorn {
namespace {

// From 2^20 amplitudes (16 MiB) on, mapping the pages costs more than filling them: the first write
// to each page faults into the kernel, which zeroes it. Those faults are taken by every thread at
// once, on huge pages where the system grants them, before the vector's own fill runs over memory
// that is already mapped.
constexpr std::size_t prefault_size = std::size_t{1} << 20;
constexpr std::size_t page_bytes = 4096;

template <class T>
void prefault(std::vector<std::complex<T>>& amplitudes, std::size_t size) {
    amplitudes.reserve(size);
    char* const begin = reinterpret_cast<char*>(amplitudes.data());
    const std::size_t bytes = size * sizeof(std::complex<T>);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(huge - 1);
    // Advice only: a refusal leaves ordinary pages.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    internal::parallel_for(bytes / page_bytes, [begin](std::size_t from, std::size_t to) {
        for (std::size_t page = from; page < to; ++page) begin[page * page_bytes] = 0;
    });
}

}  // namespace

// Both refusals (too many amplitudes for a vector, too little memory) come before any allocation.
State zero_state(std::size_t n_qubits) {
    internal::require_state_memory(n_qubits);
    State state;
    const std::size_t size = std::size_t{1} << n_qubits;
    if (size >= prefault_size) prefault(state.amplitudes, size);
    state.amplitudes.assign(size, {0.0, 0.0});
    state.amplitudes[0] = {1.0, 0.0};
    return state;
}

State zero_state(std::size_t n_qubits, Precision precision) {
    if (precision != Precision::Single) return zero_state(n_qubits);
    internal::require_state_memory(n_qubits, precision);
    State state;
    state.precision = Precision::Single;
    const std::size_t size = std::size_t{1} << n_qubits;
    if (size >= prefault_size) prefault(state.single_amplitudes, size);
    state.single_amplitudes.assign(size, {0.0f, 0.0f});
    state.single_amplitudes[0] = {1.0f, 0.0f};
    return state;
}

}  // namespace vorn
