#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::internal {

// Multiplies row i into row h over `words` words of X and Z bits (x_h ^= x_i, z_h ^= z_i) and
// returns the sum over qubits j of g(x_ij, z_ij, x_hj, z_hj) mod 4, where g is the phase exponent
// of the product of the two single-qubit Paulis: 0 where they commute, +1 when row h holds the
// successor of row i's Pauli in the cycle X -> Y -> Z -> X, -1 otherwise. The two rows must not
// overlap. Runs the widest loop this processor has (AVX-512, AVX2, or plain words).
unsigned row_product(std::uint64_t* xh, std::uint64_t* zh, const std::uint64_t* xi, const std::uint64_t* zi,
                     std::size_t words);

// Words per register of the loop row_product runs (1 for the portable loop).
std::size_t row_product_lanes();

// Lets tests compare every loop width this machine has with the portable loop: row_product then
// runs the widest loop of at most `lanes` words per register.
void limit_row_product(std::size_t lanes);

}  // namespace vorn::internal
