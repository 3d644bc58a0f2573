#pragma once

#include <complex>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "statevector/loop_policy.h"
#include "vorn/statevector.h"

// The gate kernels, shared by the gate dispatcher and the fused runner. Each rewrites the state in
// place through one loop over the amplitude count (apply_matrix: the count divided by the matrix
// dimension), run where `loops` says: on the worker pool unless the caller asks for the calling
// thread (see loop_policy.h); the result is the same to the last bit either way. Qubit arguments
// must be distinct and below the state's qubit count.
//
// Every kernel is one template over the element type (double or float), instantiated twice; the
// entry points below take the state as it is and pick the instance from its precision, so the
// runners above them serve both precisions unchanged. Matrices always arrive in double (built and
// fused at full accuracy) and are rounded to float once per call for a single-precision state.
namespace vorn::internal {

using Amplitude = std::complex<double>;

// The vector of a state that holds its amplitudes of element type T.
template <class T>
std::vector<std::complex<T>>& amplitudes_of(State& state) {
    if constexpr (std::is_same_v<T, float>) {
        return state.single_amplitudes;
    } else {
        return state.amplitudes;
    }
}

template <class T>
const std::vector<std::complex<T>>& amplitudes_of(const State& state) {
    if constexpr (std::is_same_v<T, float>) {
        return state.single_amplitudes;
    } else {
        return state.amplitudes;
    }
}

// body.template operator()<T>() for T the state's element type.
template <class Body>
decltype(auto) by_precision(const State& state, Body&& body) {
    if (state.precision == Precision::Single) return body.template operator()<float>();
    return body.template operator()<double>();
}

// A matrix entry in the element type T (rounded once from double for float).
template <class T>
std::complex<T> entry_as(Amplitude a) {
    return {static_cast<T>(a.real()), static_cast<T>(a.imag())};
}

// 1/sqrt(2) as 1.0 / std::sqrt(2.0) gives it: 0x3fe6a09e667f3bcc, one unit in the last place below
// the correctly rounded value. Every gate that needs 1/sqrt(2) uses this very double.
inline constexpr double inv_sqrt2 = 0.7071067811865475;

// (a0, a1) -> (m00 a0 + m01 a1, m10 a0 + m11 a1) on every pair differing in bit `target`.
void apply_single(State& state, std::size_t target, Amplitude m00, Amplitude m01, Amplitude m10,
                  Amplitude m11, LoopPolicy loops = LoopPolicy::pool());
// apply_single restricted to the indices with bit `control` set.
void apply_controlled_single(State& state, std::size_t control, std::size_t target, Amplitude m00,
                             Amplitude m01, Amplitude m10, Amplitude m11,
                             LoopPolicy loops = LoopPolicy::pool());
void apply_cx(State& state, std::size_t control, std::size_t target, LoopPolicy loops = LoopPolicy::pool());
void apply_cy(State& state, std::size_t control, std::size_t target, LoopPolicy loops = LoopPolicy::pool());
void apply_ch(State& state, std::size_t control, std::size_t target, LoopPolicy loops = LoopPolicy::pool());
void apply_swap(State& state, std::size_t a, std::size_t b, LoopPolicy loops = LoopPolicy::pool());
void apply_ccx(State& state, std::size_t control1, std::size_t control2, std::size_t target,
               LoopPolicy loops = LoopPolicy::pool());
void apply_cswap(State& state, std::size_t control, std::size_t a, std::size_t b,
                 LoopPolicy loops = LoopPolicy::pool());
// Multiplies by `phase` every amplitude whose bits a and b are both set.
void apply_cphase(State& state, std::size_t a, std::size_t b, Amplitude phase,
                  LoopPolicy loops = LoopPolicy::pool());

// Up to two control bits: a kernel given a set acts only on the indices where all of them are set.
// The controlled kernels above are these with their controls in a set; a caller that knows some
// controls hold on the whole state (a process of a split state whose own index bits are those
// controls) leaves them out, and every amplitude still gets the full kernel's arithmetic, bit for bit.
struct ControlSet {
    std::size_t bits[2] = {};
    std::size_t count = 0;
};
void apply_controlled_single(State& state, const ControlSet& controls, std::size_t target, Amplitude m00,
                             Amplitude m01, Amplitude m10, Amplitude m11, LoopPolicy loops = LoopPolicy::pool());
// Exchanges the pairs differing in `target` (cx, ccx; with no control, an exact x).
void apply_controlled_x(State& state, const ControlSet& controls, std::size_t target,
                        LoopPolicy loops = LoopPolicy::pool());
void apply_controlled_y(State& state, const ControlSet& controls, std::size_t target,
                        LoopPolicy loops = LoopPolicy::pool());
void apply_controlled_h(State& state, const ControlSet& controls, std::size_t target,
                        LoopPolicy loops = LoopPolicy::pool());
void apply_controlled_swap(State& state, const ControlSet& controls, std::size_t a, std::size_t b,
                           LoopPolicy loops = LoopPolicy::pool());
// Multiplies by `phase` every amplitude whose bits in the set are all set (every one: an empty set).
void apply_phase_where_set(State& state, const ControlSet& bits, Amplitude phase,
                           LoopPolicy loops = LoopPolicy::pool());

// A dense 2^k x 2^k matrix, row-major, on k qubits; bit m of a row or column number stands for
// qubits[m].
void apply_matrix(State& state, const std::vector<std::size_t>& qubits, const std::vector<Amplitude>& matrix,
                  LoopPolicy loops = LoopPolicy::pool());

// One factor of a run of diagonal gates: diagonal[l] multiplies the amplitudes whose bits at
// `qubits` spell l (bit m of l for qubits[m]).
struct DiagonalTerm {
    std::vector<std::size_t> qubits;
    std::vector<Amplitude> diagonal;
};

// Multiplies every amplitude by the product of its entries of all terms: a run of diagonal gates on
// any number of qubits in one pass over the state (a few passes for runs that tie many high qubits
// to low ones). The result agrees with the gates applied one by one up to rounding.
void apply_diagonal(State& state, const std::vector<DiagonalTerm>& terms,
                    LoopPolicy loops = LoopPolicy::pool());
// apply_diagonal on a slice of a state of n qubits: the slice holds the 2^k amplitudes from
// first_index on (a multiple of 2^k), and each gets the very product, in the very order, it gets
// when the whole state goes through apply_diagonal. That order depends on which qubits lie below
// diagonal_chunk_qubits (the low bits the kernel's tables are indexed by): a caller that moves
// qubits between positions keeps the ones below it in place.
inline constexpr std::size_t diagonal_chunk_qubits = 10;
void apply_diagonal_to_slice(State& slice, const std::vector<DiagonalTerm>& terms, std::size_t n,
                             std::size_t first_index, LoopPolicy loops = LoopPolicy::pool());

// apply_matrix for wide fusion: the same dense product, free to use fused multiply-add and three
// real products per complex product where the processor has wide registers, so its rounding
// differs from apply_matrix's (by a few units of the largest amplitudes' last place); the same bits
// on every thread count.
void apply_matrix_fused(State& state, const std::vector<std::size_t>& qubits,
                        const std::vector<Amplitude>& matrix, LoopPolicy loops = LoopPolicy::pool());

// The qubits a chunk of the state holds: 0 .. low - 1 and high .. n - 1 (high = n: none there).
// The qubits between are fixed within a chunk; each of their values is another chunk.
struct ChunkShape {
    std::size_t low;
    std::size_t high;
};

// Dense blocks applied in turn, all on qubits a chunk holds, chunk by chunk: each chunk takes every
// block while it stays in cache, so the blocks cost one trip to memory instead of one each. Each
// amplitude gets the same products, in the same order, as from apply_matrix_fused block by block.
// Only for blocks that fits_chunks accepts.
struct DenseBlock {
    std::vector<std::size_t> qubits;
    std::vector<Amplitude> matrix;
};
bool fits_chunks(const std::vector<std::size_t>& qubits, ChunkShape shape);
void apply_matrices_fused_in_chunks(State& state, const std::vector<DenseBlock>& blocks, ChunkShape shape,
                                    LoopPolicy loops = LoopPolicy::pool());

// The gate dispatcher (vorn::apply_gate) with the loop policy of its kernel, for a record and for a
// gate of `kind` with its angles.
void apply_gate(State& state, const Gate& gate, const std::size_t* qubits, LoopPolicy loops);
void apply_kind(State& state, GateKind kind, const double* params, const std::size_t* qubits,
                LoopPolicy loops);
// The same with the gate's dense matrix on its `n_qubits` qubits already at hand (a lowered gate
// carries it): kinds without a kernel of their own take it as it is instead of building it again.
void apply_kind(State& state, GateKind kind, const double* params, const std::size_t* qubits,
                std::size_t n_qubits, const std::vector<Amplitude>& matrix, LoopPolicy loops);

// The roles of a kind's record (bit m for role m) that are controls its kernel can leave out: the
// controls of the controlled kinds with a kernel of their own, and both qubits of cz and cp.
unsigned held_control_roles(GateKind kind);
// apply_kind for a state on which the controls at the roles in `held` (a subset of
// held_control_roles) are known to be set: their entries of `qubits` are not read, and each
// amplitude gets what apply_kind with those controls present gives it where they are set.
void apply_kind_with_held_controls(State& state, GateKind kind, const double* params, const std::size_t* qubits,
                                   unsigned held, LoopPolicy loops);

}  // namespace vorn::internal
