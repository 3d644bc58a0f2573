#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "stabilizer/row_product.h"
#include "stabilizer/tableau.h"

namespace vorn::internal {

// Calls f(i) for every set bit i of `count` words, in ascending order.
template <class F>
void for_each_set_bit(const std::uint64_t* words, std::size_t count, F f) {
    for (std::size_t w = 0; w < count; ++w) {
        for (std::uint64_t b = words[w]; b != 0; b &= b - 1)
            f(w * 64 + static_cast<std::size_t>(std::countr_zero(b)));
    }
}

// The tableau bit-packed by row, for measurements and expectation values, whose work is row
// products: row i holds its X bits in words() words (qubit q is bit q % 64 of X word q / 64) and
// its Z bits in as many, laid out as row_product.h describes; its phase is a byte. Rows 0..2n-1 are
// those of the Tableau it is built from, row 2n a scratch row.
//
// Beside the rows it keeps the X bits by qubit for rows 0..2n-1 (as Tableau stores them), so that
// finding the rows with an X on a qubit reads 2n bits instead of one word of every row, and for
// every row the span of words outside which its X and Z words are all zero, so that a product reads
// only the words where the row multiplied in has bits (every word in a dense tableau, a few in a
// sparse one). The row operations keep all three in step.
class RowTableau {
public:
    RowTableau() = default;
    // Rows 0..2n-1 from the tableau, the scratch row cleared.
    explicit RowTableau(const Tableau& tableau);

    std::size_t n() const { return n_; }
    std::size_t words() const { return words_; }
    std::size_t scratch() const { return 2 * n_; }

    // Words of a row (row_length(words())).
    std::size_t stride() const { return stride_; }
    const std::uint64_t* row(std::size_t i) const { return bits_.data() + i * stride_; }
    bool sign(std::size_t i) const { return signs_[i] != 0; }
    bool x_bit(std::size_t i, std::size_t q) const { return (row(i)[x_at(q / 64)] >> (q % 64)) & 1u; }
    bool z_bit(std::size_t i, std::size_t q) const { return (row(i)[z_at(q / 64)] >> (q % 64)) & 1u; }

    // Multiplies row i into row h (h != i), phase included: r_h becomes 1 when
    // 2 r_h + 2 r_i + (the sum of g over the qubits) is 2 mod 4, else 0.
    void rowsum(std::size_t h, std::size_t i);
    // rowsum(i, p) for every row i < 2n other than p whose X bit on qubit q is set. Each of these
    // changes only its own row, so their order does not matter.
    void rowsum_into_rows_with_x(std::size_t p, std::size_t q);
    // rowsum(2n, n + i) for every destabilizer i, in ascending order, whose X bit on qubit q is
    // set: multiplies into the scratch row the stabilizers paired with them.
    void rowsum_stabilizers_into_scratch(std::size_t q);
    void copy_row(std::size_t to, std::size_t from);
    // All bits and the phase of the row to 0.
    void clear_row(std::size_t i);
    void set_z(std::size_t i, std::size_t q) {
        row(i)[z_at(q / 64)] |= std::uint64_t{1} << (q % 64);
        widen(spans_[i], Span{q / 64, q / 64 + 1});
    }
    void set_sign(std::size_t i, bool value) { signs_[i] = value ? 1 : 0; }

    // The lowest row in [from, to) (within rows 0..2n-1) whose X bit on qubit q is set, or `to`.
    std::size_t first_row_with_x(std::size_t q, std::size_t from, std::size_t to) const;
    // Calls f(i) in ascending order for every row i in [from, to) whose X bit on qubit q is set.
    // f may change any row but rows 0..2n-1 of that column.
    template <class F>
    void for_each_row_with_x(std::size_t q, std::size_t from, std::size_t to, F f) const {
        const std::uint64_t* column = x_column(q);
        for (std::size_t w = from / 64; w * 64 < to; ++w) {
            std::uint64_t b = column[w];
            if (w * 64 < from) b &= ~std::uint64_t{0} << (from % 64);
            for (; b != 0; b &= b - 1) {
                const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
                if (i >= to) return;
                f(i);
            }
        }
    }

private:
    using Span = WordSpan;

    std::uint64_t* row(std::size_t i) { return bits_.data() + i * stride_; }
    const std::uint64_t* x_column(std::size_t q) const { return columns_.data() + q * column_words_; }
    std::uint64_t* x_column(std::size_t q) { return columns_.data() + q * column_words_; }
    // Flips bit i of the X column of every qubit set in X words [span.lo, span.hi) of `row`; no-op
    // for the scratch row, which the columns do not hold.
    void flip_column_bits(std::size_t i, const std::uint64_t* row, Span span);

    std::size_t n_ = 0;
    std::size_t words_ = 0;
    std::size_t column_words_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint64_t, RowAllocator<std::uint64_t>> bits_;
    std::vector<std::uint8_t> signs_;
    std::vector<std::uint64_t, RowAllocator<std::uint64_t>> columns_;
    std::vector<Span> spans_;
    std::vector<std::uint64_t> marked_;  // scratch of rowsum_into_rows_with_x
};

// Measures qubit a in the Z basis, changing the tableau: a random outcome is the lowest bit of one
// engine output, a determined one draws nothing.
int measure_qubit(RowTableau& t, std::size_t a, std::mt19937& engine);

// The exact expectation value (-1, 0 or +1) of a Pauli string whose rightmost character acts on
// qubit 0. The tableau is left unchanged.
double pauli_expval(const RowTableau& t, const std::string& pauli);

}  // namespace vorn::internal
