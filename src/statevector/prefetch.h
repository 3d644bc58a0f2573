#pragma once

#include <complex>
#include <cstddef>

// A loop that walks the state as one stream of short steps (a target on the lowest qubits, or a
// gate whose lowest qubit picks every few amplitudes) does enough arithmetic per cache line that a
// single core keeps too few misses in flight to reach its share of memory bandwidth: such loops
// ask for the line a fixed distance ahead. Measured at 24 and 26 qubits on one and two threads,
// this took a target on qubit 0 from 1.15-1.2x of a plain in-place loop over the array to 0.9x.
namespace vorn::internal {

inline constexpr std::size_t fetch_distance = 256;  // amplitudes: 4 KiB ahead (1 KiB fell short on two threads)

inline void fetch_ahead(const std::complex<double>* p) { __builtin_prefetch(p + fetch_distance, 1); }

// The same 4 KiB ahead in a single-precision state.
inline void fetch_ahead(const std::complex<float>* p) { __builtin_prefetch(p + 2 * fetch_distance, 1); }

}  // namespace vorn::internal
