#pragma once

#include <complex>
#include <cstddef>

#include "statevector/kernels.h"

// Inner loops of the busiest kernels written for wide vector registers (AVX2, AVX-512), chosen at
// run time from what the processor supports. They compute exactly what the portable loops compute:
// the same products and sums, only several independent amplitudes at once. Each instruction set has
// one set of loops per element type, compiled from the same source (wide_loops.inc): a register
// holds half as many double amplitudes as float ones.
namespace vorn::internal {

template <class T>
struct WideLoopsOf {
    using Amp = std::complex<T>;
    std::size_t complexes;  // amplitudes per register
    // apply_single with pair distance `half` on `blocks` whole blocks of 2 * half amplitudes from
    // p; the blocks fill whole registers.
    void (*single_blocks)(Amp* p, std::size_t blocks, std::size_t half, const Amp* m);
    // apply_single on the `length` consecutive pairs (p[i], p[i + half]); half is at least a
    // register and length a multiple of `complexes`.
    void (*single_run)(Amp* p, std::size_t length, std::size_t half, const Amp* m);
    // apply_matrix (dim 4 or 8) on `length` consecutive base indices from p, length a multiple of
    // `complexes`; m is the row-major matrix, offset the dim offsets.
    void (*matrix_run)(Amp* p, std::size_t length, std::size_t dim, const std::size_t* offset, const Amp* m);
    // apply_matrix (dim 4 or 8, at least `complexes`) on qubits 0 .. k-1 in any order: `bases`
    // consecutive groups of dim adjacent amplitudes from p.
    void (*matrix_adjacent)(Amp* p, std::size_t bases, std::size_t dim, const std::size_t* offset, const Amp* m);
    // A dense matrix of dim 16, 32 or 64 (blocks of 4 to 6 qubits) on the bases numbered
    // [first, first + count), count at least 1; base j is j with a zero bit inserted
    // at each of the `n_sorted` ascending positions in `sorted`. With `fma`, each product is added
    // by a fused multiply-add (with AVX-512, three real products per complex product: in double
    // where the block leaves qubit 0 out or holds qubits 0 and 1, in float everywhere), so
    // the rounding differs from the portable loops. `amp` need not be the state's first amplitude:
    // wide fusion's chunks pass their own first one, with their fixed qubits among `sorted`.
    void (*matrix_big)(Amp* amp, std::size_t first, std::size_t count, const std::size_t* sorted,
                       std::size_t n_sorted, std::size_t dim, const std::size_t* offset, const Amp* m, bool fma);
};

using WideLoops = WideLoopsOf<double>;

// The widest loops this processor runs, or null when there are none (or they are limited away).
const WideLoops* wide_loops();
// The loops of the same instruction set for element type T (wide_loops() for double).
template <class T>
const WideLoopsOf<T>* wide_loops_of();

// Lets tests compare every width of loop this machine has with the portable loops: wide_loops()
// then returns only loops of at most `complexes` double amplitudes per register (0: none); the
// single-precision loops follow the same instruction set.
void limit_wide_loops(std::size_t complexes);

}  // namespace vorn::internal
