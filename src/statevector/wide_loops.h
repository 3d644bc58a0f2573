#pragma once

#include <cstddef>

#include "statevector/kernels.h"

// Inner loops of the busiest kernels written for wide vector registers (AVX2, AVX-512), chosen at
// run time from what the processor supports. They compute exactly what the portable loops compute:
// the same products and sums, only several independent amplitudes at once.
namespace vorn::internal {

struct WideLoops {
    std::size_t complexes;  // amplitudes per register
    // apply_single with pair distance `half` on `blocks` whole blocks of 2 * half amplitudes from
    // p; the blocks fill whole registers.
    void (*single_blocks)(Amplitude* p, std::size_t blocks, std::size_t half, const Amplitude* m);
    // apply_single on the `length` consecutive pairs (p[i], p[i + half]); half is at least a
    // register and length a multiple of `complexes`.
    void (*single_run)(Amplitude* p, std::size_t length, std::size_t half, const Amplitude* m);
    // apply_matrix (dim 4 or 8) on `length` consecutive base indices from p, length a multiple of
    // `complexes`; m is the row-major matrix, offset the dim offsets.
    void (*matrix_run)(Amplitude* p, std::size_t length, std::size_t dim, const std::size_t* offset,
                       const Amplitude* m);
    // apply_matrix (dim 4 or 8) on qubits 0 .. k-1 in any order: `bases` consecutive groups of
    // dim adjacent amplitudes from p.
    void (*matrix_adjacent)(Amplitude* p, std::size_t bases, std::size_t dim, const std::size_t* offset,
                            const Amplitude* m);
    // A dense matrix of dim 16, 32 or 64 (blocks of 4 to 6 qubits) on the bases numbered
    // [first, first + count), count at least 1; base j is j with a zero bit inserted
    // at each of the `n_sorted` ascending positions in `sorted`. With `fma`, each product is added
    // by a fused multiply-add (with AVX-512, three real products per complex product), so the
    // rounding differs from the portable loops. `amp` need not be the state's first amplitude:
    // wide fusion's chunks pass their own first one, with their fixed qubits among `sorted`.
    void (*matrix_big)(Amplitude* amp, std::size_t first, std::size_t count, const std::size_t* sorted,
                       std::size_t n_sorted, std::size_t dim, const std::size_t* offset, const Amplitude* m,
                       bool fma);
};

// The widest loops this processor runs, or null when there are none (or they are limited away).
const WideLoops* wide_loops();

// Lets tests compare every width of loop this machine has with the portable loops: wide_loops()
// then returns only loops of at most `complexes` amplitudes per register (0: none).
void limit_wide_loops(std::size_t complexes);

}  // namespace vorn::internal
