#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "vorn/statevector.h"

// The gate kernels, shared by the gate dispatcher and the fused runner. Each rewrites the state in
// place through one parallel_for over the amplitude count (apply_matrix: the count divided by the
// matrix dimension). Qubit arguments must be distinct and below the state's qubit count.
namespace vorn::internal {

using Amplitude = std::complex<double>;

// 1/sqrt(2) as 1.0 / std::sqrt(2.0) gives it: 0x3fe6a09e667f3bcc, one unit in the last place below
// the correctly rounded value. Every gate that needs 1/sqrt(2) uses this very double.
inline constexpr double inv_sqrt2 = 0.7071067811865475;

// (a0, a1) -> (m00 a0 + m01 a1, m10 a0 + m11 a1) on every pair differing in bit `target`.
void apply_single(State& state, std::size_t target, Amplitude m00, Amplitude m01, Amplitude m10,
                  Amplitude m11);
// apply_single restricted to the indices with bit `control` set.
void apply_controlled_single(State& state, std::size_t control, std::size_t target, Amplitude m00,
                             Amplitude m01, Amplitude m10, Amplitude m11);
void apply_cx(State& state, std::size_t control, std::size_t target);
void apply_cy(State& state, std::size_t control, std::size_t target);
void apply_ch(State& state, std::size_t control, std::size_t target);
void apply_swap(State& state, std::size_t a, std::size_t b);
void apply_ccx(State& state, std::size_t control1, std::size_t control2, std::size_t target);
void apply_cswap(State& state, std::size_t control, std::size_t a, std::size_t b);
// Multiplies by `phase` every amplitude whose bits a and b are both set.
void apply_cphase(State& state, std::size_t a, std::size_t b, Amplitude phase);

// A dense 2^k x 2^k matrix, row-major, on k qubits; bit m of a row or column number stands for
// qubits[m].
void apply_matrix(State& state, const std::vector<std::size_t>& qubits, const std::vector<Amplitude>& matrix);

}  // namespace vorn::internal
