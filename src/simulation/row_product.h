#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::internal {

using RowProduct = unsigned (*)(std::uint64_t* xh, std::uint64_t* zh, const std::uint64_t* xi,
                                const std::uint64_t* zi, std::size_t words);

// Multiplies row i into row h over `words` words of X and Z bits (x_h ^= x_i, z_h ^= z_i) and
// returns the sum over qubits j of g(x_ij, z_ij, x_hj, z_hj) mod 4, where g is the phase exponent
// of the product of the two single-qubit Paulis: 0 where they commute, +1 when row h holds the
// successor of row i's Pauli in the cycle X -> Y -> Z -> X, -1 otherwise. The two rows must not
// overlap. row_product_loop() is the widest loop this processor has (AVX-512 with its vector
// popcount, AVX2, or plain words); a caller with many rows to multiply looks it up once.
RowProduct row_product_loop();
inline unsigned row_product(std::uint64_t* xh, std::uint64_t* zh, const std::uint64_t* xi,
                            const std::uint64_t* zi, std::size_t words) {
    return row_product_loop()(xh, zh, xi, zi, words);
}

using RowChain = unsigned (*)(std::uint64_t* xh, std::uint64_t* zh, const std::uint64_t* rows,
                              std::size_t stride, const std::size_t* list, std::size_t count,
                              std::size_t words);

// Multiplies `count` rows into row h in turn, x_h ^= x_i and z_h ^= z_i for each, and returns the
// sum of all their phase sums (as row_product returns them) mod 4. Row list[k] has its X bits at
// rows + list[k] * stride and its Z bits `words` words further; none may overlap row h. One
// reduction at the end instead of one per row.
RowChain row_chain_loop();

// Words per register of the loop row_product runs (1 for the portable loop).
std::size_t row_product_lanes();

// Lets tests compare every loop width this machine has with the portable loop: row_product then
// runs the widest loop of at most `lanes` words per register.
void limit_row_product(std::size_t lanes);

}  // namespace vorn::internal
