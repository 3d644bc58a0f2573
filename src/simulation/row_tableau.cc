/*
 * Holds a stabilizer tableau by rows, built from a column-stored Tableau: each of the 2n rows,
 * plus one extra row past them, keeps its X words then its Z words and a sign bit. `columns_` also
 * keeps the X bits by column, so that the rows with X on a qubit are found by scanning one column.
 * Every method that changes a row's X bits below 2n flips the same bits in `columns_`, which keeps
 * the two views equal. Row products go through row_product, and a sign is then set from the summed
 * phase exponent.
 */
#include "simulation/row_tableau.h"

#include <cstring>

#include "simulation/row_product.h"

namespace vorn::internal {
namespace {

// Transposes a 64 x 64 bit block in place: bit c of word k moves to bit k of word c. Each round
// swaps the off-diagonal quarters of every 2j x 2j sub-block.
void transpose64(std::uint64_t* a) {
    // Each round halves j and sets mask to alternating runs of j bits; for j = 16, mask is
    // 0x0000FFFF0000FFFF.
    std::uint64_t mask = 0x00000000FFFFFFFFull;
    for (std::size_t j = 32; j != 0; j >>= 1, mask ^= mask << j) {
        // This steps k over the indices whose bit j is clear: ((k | j) + 1) & ~j jumps past each
        // run with bit j set, so j = 32 visits 0 to 31.
        for (std::size_t k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

}  // namespace

RowTableau::RowTableau(const Tableau& tableau)
    : n_(tableau.n()),
      words_((tableau.n() + 63) / 64),
      column_words_(tableau.row_words()),
      bits_((2 * n_ + 1) * 2 * words_, 0),
      signs_(2 * n_ + 1, 0),
      columns_(n_ * column_words_, 0),
      marked_(column_words_, 0) {
    const std::size_t rows = 2 * n_;
    // The X columns are read as one block starting at qubit 0's column; the n_ > 0 guard keeps
    // x_column(0) from being asked for on an empty tableau.
    if (n_ > 0) std::memcpy(columns_.data(), tableau.x_column(0), columns_.size() * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < rows; ++i) signs_[i] = tableau.sign(i) ? 1 : 0;
    // 64 qubits by 64 rows at a time, X bits then Z bits.
    std::uint64_t block[64];
    for (int part = 0; part < 2; ++part) {
        for (std::size_t qw = 0; qw < words_; ++qw) {
            for (std::size_t rw = 0; rw < column_words_; ++rw) {
                for (std::size_t k = 0; k < 64; ++k) {
                    const std::size_t q = qw * 64 + k;
                    // Qubits past n_ enter as zero words, so the transposed row words have zero
                    // bits beyond the last qubit.
                    block[k] = q >= n_ ? 0 : (part == 0 ? tableau.x_column(q) : tableau.z_column(q))[rw];
                }
                transpose64(block);
                // Rows from 2n onward are not written, so the extra row stays zero as constructed.
                for (std::size_t k = 0; k < 64 && rw * 64 + k < rows; ++k) {
                    bits_[(rw * 64 + k) * 2 * words_ + part * words_ + qw] = block[k];
                }
            }
        }
    }
}

void RowTableau::flip_column_bits(std::size_t i, const std::uint64_t* qubits) {
    // The extra row at 2n and beyond has no bits in `columns_`.
    if (i >= 2 * n_) return;
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    for_each_set_bit(qubits, words_, [&](std::size_t q) { x_column(q)[i / 64] ^= bit; });
}

void RowTableau::rowsum(std::size_t h, std::size_t i) {
    const unsigned sum = row_product(x_row(h), z_row(h), x_row(i), z_row(i), words_);
    // A total exponent 2 r_h + 2 r_i + sum of 2 mod 4 means a minus sign; for r_h = 1, r_i = 0 and
    // sum = 0 it is 2, so the sign stays 1.
    signs_[h] = ((2u * signs_[h] + 2u * signs_[i] + sum) & 3u) == 2u ? 1 : 0;
    // Row h's X bits changed by exactly row i's X bits, so these are the column bits to flip.
    flip_column_bits(h, x_row(i));
}

void RowTableau::rowsum_into_rows_with_x(std::size_t p, std::size_t q) {
    std::memcpy(marked_.data(), x_column(q), column_words_ * sizeof(std::uint64_t));
    // Row p is unmarked so that it is not multiplied into itself.
    marked_[p / 64] &= ~(std::uint64_t{1} << (p % 64));
    const std::uint64_t *xp = x_row(p), *zp = z_row(p);
    const unsigned rp = 2u * signs_[p];
    for_each_set_bit(marked_.data(), column_words_, [&](std::size_t i) {
        const unsigned sum = row_product(x_row(i), z_row(i), xp, zp, words_);
        signs_[i] = ((2u * signs_[i] + rp + sum) & 3u) == 2u ? 1 : 0;
    });
    // Every marked row gained row p's X bits: its bit flips in the column of each qubit p has.
    for_each_set_bit(xp, words_, [&](std::size_t j) {
        std::uint64_t* column = x_column(j);
        for (std::size_t w = 0; w < column_words_; ++w) column[w] ^= marked_[w];
    });
}

void RowTableau::copy_row(std::size_t to, std::size_t from) {
    if (to == from) return;
    if (to < 2 * n_) {
        // The XOR of old and new X bits marks the columns whose bit for row `to` changes.
        for (std::size_t w = 0; w < words_; ++w) marked_[w] = x_row(to)[w] ^ x_row(from)[w];
        flip_column_bits(to, marked_.data());
    }
    std::memcpy(x_row(to), x_row(from), 2 * words_ * sizeof(std::uint64_t));
    signs_[to] = signs_[from];
}

void RowTableau::clear_row(std::size_t i) {
    // The columns are flipped by the row's current X bits before they are zeroed, which clears its
    // column bits.
    flip_column_bits(i, x_row(i));
    std::memset(x_row(i), 0, 2 * words_ * sizeof(std::uint64_t));
    signs_[i] = 0;
}

std::size_t RowTableau::first_row_with_x(std::size_t q, std::size_t from, std::size_t to) const {
    const std::uint64_t* column = x_column(q);
    for (std::size_t w = from / 64; w * 64 < to; ++w) {
        std::uint64_t b = column[w];
        // Bits below `from` in its first word are masked off, and a hit past `to` in the last word
        // is clamped to `to`.
        if (w * 64 < from) b &= ~std::uint64_t{0} << (from % 64);
        if (b != 0) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
            return i < to ? i : to;
        }
    }
    return to;
}

}  // namespace vorn::internal
