#pragma once

#include <cstddef>
#include <vector>

#include "statevector/kernels.h"

namespace vorn::internal {

// One factor of a product state: amplitudes[l] belongs to the basis state of `qubits` that spells l
// (bit m of l for qubits[m]).
struct ProductFactor {
    std::vector<std::size_t> qubits;
    std::vector<Amplitude> amplitudes;
};

// Overwrites the state with the product of the factors (on disjoint qubits; every other qubit
// |0>) in one pass. No factor may hold qubits on both sides of `split`: amplitude i is then
// high[i >> split] * low[i mod 2^split], the tables being the products of the factors below and
// above qubit `split`, so each amplitude costs one complex product, the same whatever the thread.
void write_product_state(State& state, const std::vector<ProductFactor>& factors, std::size_t split,
                         LoopPolicy loops = LoopPolicy::pool());
// The same for the slice of an n-qubit state that holds the amplitudes from first_index on: each
// gets the very product it gets in write_product_state.
void write_product_slice(State& slice, const std::vector<ProductFactor>& factors, std::size_t split,
                         std::size_t n, std::size_t first_index, LoopPolicy loops = LoopPolicy::pool());

}  // namespace vorn::internal
