#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "stabilizer/row_product.h"

namespace vorn::internal {

// The state C|0...0> kept as the inverse of its Clifford C, for circuits simulated shot by shot:
// row k is the Pauli string C^-1 X_k C and row n + k is C^-1 Z_k C, each with its sign, laid out
// as row_product.h describes (X words then Z words, blocks of kBlockWords).
//
// This form suits circuits that interleave gates and measurements. A gate G applied to the state
// (C becomes G C) rewrites only the rows of its own qubits: G^-1 P G is a product of the gate's
// Paulis, so the new row is a product of old rows, a few word operations per 64 qubits. Measuring
// Z_a on C|0> is measuring the row n + a on |0...0>: when that row has no X bit the outcome is
// certain and is its sign; otherwise it is random, and the state collapses by rewriting C on its
// input side (see measure). A Pauli applied to the state (an X, Y or Z gate, or a Pauli error)
// flips the signs of at most two rows.
class InverseTableau {
public:
    // The tableau of |0...0>: row k is X_k, row n + k is Z_k.
    explicit InverseTableau(std::size_t n = 0);

    std::size_t n() const { return n_; }
    // Memory held by one copy.
    std::size_t bytes() const {
        return (bits_.size() + scratch_.size()) * sizeof(std::uint64_t) + signs_.size();
    }

    // Gates applied to the state, in the order of the circuit.
    void h(std::size_t a);
    void x(std::size_t a) { signs_[n_ + a] ^= 1u; }
    void y(std::size_t a) {
        signs_[a] ^= 1u;
        signs_[n_ + a] ^= 1u;
    }
    void z(std::size_t a) { signs_[a] ^= 1u; }
    void s(std::size_t a);
    void sdg(std::size_t a);
    void cx(std::size_t c, std::size_t t);
    void cy(std::size_t c, std::size_t t);  // sdg on t, cx(c, t), s on t
    void cz(std::size_t a, std::size_t b);
    void swap(std::size_t a, std::size_t b);

    // Measures qubit a in the Z basis and leaves the state collapsed: a random outcome is the
    // lowest bit of one engine output, a certain one draws nothing.
    int measure(std::size_t a, std::mt19937& engine);
    // Measures qubit a (drawing as measure does) and returns it to |0>.
    void reset(std::size_t a, std::mt19937& engine) {
        if (measure(a, engine) == 1) x(a);
    }

    // Row access for tests: bit of qubit q in row i, and the row's sign.
    bool x_bit(std::size_t i, std::size_t q) const { return (row(i)[x_at(q / 64)] >> (q % 64)) & 1u; }
    bool z_bit(std::size_t i, std::size_t q) const { return (row(i)[z_at(q / 64)] >> (q % 64)) & 1u; }
    bool sign(std::size_t i) const { return signs_[i] != 0; }

private:
    const std::uint64_t* row(std::size_t i) const { return bits_.data() + i * stride_; }
    std::uint64_t* row(std::size_t i) { return bits_.data() + i * stride_; }

    // Row h becomes (row i) * (row h) times i^phase, which must be real: `phase` is the power of i
    // the caller's identity adds (0 for a product of commuting rows).
    void multiply_into(std::size_t h, std::size_t i, unsigned phase);
    void swap_rows(std::size_t i, std::size_t j);

    std::size_t n_ = 0;
    std::size_t words_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint64_t, RowAllocator<std::uint64_t>> bits_;
    std::vector<std::uint8_t> signs_;
    // Scratch of measure: the X targets, the Z targets and a copy of the measured row (stride_
    // words each).
    std::vector<std::uint64_t> scratch_;
};

}  // namespace vorn::internal
