#include "stabilizer/row_tableau.h"

#include <algorithm>
#include <cstring>

#include "stabilizer/row_product.h"

namespace vorn::internal {
namespace {

// One round of the 64 x 64 transpose: swaps the off-diagonal j x j quarters of every 2j x 2j
// sub-block. A constant j makes the inner loop a run of j independent words.
template <std::size_t j>
void transpose_round(std::uint64_t* a, std::uint64_t mask) {
    for (std::size_t base = 0; base < 64; base += 2 * j) {
        for (std::size_t k = base; k < base + j; ++k) {
            const std::uint64_t t = ((a[k] >> j) ^ a[k + j]) & mask;
            a[k] ^= t << j;
            a[k + j] ^= t;
        }
    }
}

// Transposes a 64 x 64 bit block in place: bit c of word k moves to bit k of word c.
void transpose64(std::uint64_t* a) {
    transpose_round<32>(a, 0x00000000FFFFFFFFull);
    transpose_round<16>(a, 0x0000FFFF0000FFFFull);
    transpose_round<8>(a, 0x00FF00FF00FF00FFull);
    transpose_round<4>(a, 0x0F0F0F0F0F0F0F0Full);
    transpose_round<2>(a, 0x3333333333333333ull);
    transpose_round<1>(a, 0x5555555555555555ull);
}

}  // namespace

RowTableau::RowTableau(const Tableau& tableau)
    : n_(tableau.n()),
      words_((tableau.n() + 63) / 64),
      column_words_(tableau.row_words()),
      stride_(row_length(words_)),
      bits_((2 * n_ + 1) * stride_, 0),
      signs_(2 * n_ + 1, 0),
      columns_(n_ * column_words_, 0),
      spans_(2 * n_ + 1),
      marked_(column_words_, 0) {
    const std::size_t rows = 2 * n_;
    if (n_ > 0) std::memcpy(columns_.data(), tableau.x_column(0), columns_.size() * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < rows; ++i) signs_[i] = tableau.sign(i) ? 1 : 0;
    // 64 qubits by 64 rows at a time. Rows go in groups of 512 (a cache line of every column
    // read), and within a group the 64-qubit words of its rows are filled in order, so every line
    // read or written stays in cache while it is used.
    std::uint64_t x_block[64], z_block[64];
    for (std::size_t group = 0; group < column_words_; group += 8) {
        const std::size_t group_end = std::min(group + 8, column_words_);
        for (std::size_t qw = 0; qw < words_; ++qw) {
            for (std::size_t rw = group; rw < group_end; ++rw) {
                for (std::size_t k = 0; k < 64; ++k) {
                    const std::size_t q = qw * 64 + k;
                    x_block[k] = q < n_ ? tableau.x_column(q)[rw] : 0;
                    z_block[k] = q < n_ ? tableau.z_column(q)[rw] : 0;
                }
                transpose64(x_block);
                transpose64(z_block);
                for (std::size_t k = 0; k < 64 && rw * 64 + k < rows; ++k) {
                    std::uint64_t* words = row(rw * 64 + k);
                    words[x_at(qw)] = x_block[k];
                    words[z_at(qw)] = z_block[k];
                }
            }
        }
    }
    for (std::size_t i = 0; i < rows; ++i) {
        const std::uint64_t* words = row(i);
        for (std::size_t w = 0; w < words_; ++w) {
            if ((words[x_at(w)] | words[z_at(w)]) != 0) widen(spans_[i], Span{w, w + 1});
        }
    }
}

void RowTableau::flip_column_bits(std::size_t i, const std::uint64_t* row, Span span) {
    if (i >= 2 * n_) return;
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    for (std::size_t w = span.lo; w < span.hi; ++w) {
        for (std::uint64_t b = row[x_at(w)]; b != 0; b &= b - 1)
            x_column(w * 64 + static_cast<std::size_t>(std::countr_zero(b)))[i / 64] ^= bit;
    }
}

void RowTableau::rowsum(std::size_t h, std::size_t i) {
    const Span span = spans_[i];
    const unsigned sum = row_product(row(h), row(i), span);
    signs_[h] = ((2u * signs_[h] + 2u * signs_[i] + sum) & 3u) == 2u ? 1 : 0;
    flip_column_bits(h, row(i), span);
    widen(spans_[h], span);
}

void RowTableau::rowsum_into_rows_with_x(std::size_t p, std::size_t q) {
    std::memcpy(marked_.data(), x_column(q), column_words_ * sizeof(std::uint64_t));
    marked_[p / 64] &= ~(std::uint64_t{1} << (p % 64));
    const RowProduct product = row_product_loop();
    const Span span = spans_[p];
    const std::uint64_t* rp_words = row(p);
    const unsigned rp = 2u * signs_[p];
    bool any = false;
    for_each_set_bit(marked_.data(), column_words_, [&](std::size_t i) {
        const unsigned sum = product(row(i), rp_words, span);
        signs_[i] = ((2u * signs_[i] + rp + sum) & 3u) == 2u ? 1 : 0;
        widen(spans_[i], span);
        any = true;
    });
    if (!any) return;
    // Every marked row gained row p's X bits: its bit flips in the column of each qubit p has.
    for (std::size_t w = span.lo; w < span.hi; ++w) {
        for (std::uint64_t b = rp_words[x_at(w)]; b != 0; b &= b - 1) {
            std::uint64_t* column = x_column(w * 64 + static_cast<std::size_t>(std::countr_zero(b)));
            for (std::size_t k = 0; k < column_words_; ++k) column[k] ^= marked_[k];
        }
    }
}

// The rowsums into the scratch row run in turn; each sets r_h to 1 when its s = 2 r_h + 2 r_i + sum
// is 2 mod 4, else 0. Stabilizers commute with each other, and so with any product of them, so
// every s here is even and the rule keeps 2 r_h = s mod 4 exactly. The phase after all of them is
// therefore 2 r_h + the sum over the rows of (2 r_i + their sum), mod 4, over 2: the same bit as
// row by row, from one reduction of the phase counts.
void RowTableau::rowsum_stabilizers_into_scratch(std::size_t q) {
    const std::size_t h = scratch();
    const ChainRows rows{x_column(q), 0, n_, n_, bits_.data(), stride_, spans_.data(), signs_.data()};
    const unsigned sum = row_chain_loop()(row(h), spans_[h], rows);
    signs_[h] = ((2u * signs_[h] + sum) & 3u) == 2u ? 1 : 0;
}

// Both rows are zero outside their spans, and so outside the blocks that hold them.
void RowTableau::copy_row(std::size_t to, std::size_t from) {
    if (to == from) return;
    flip_column_bits(to, row(to), spans_[to]);  // clears row to's bits in the columns
    flip_column_bits(to, row(from), spans_[from]);
    Span both = spans_[to];
    widen(both, spans_[from]);
    if (both.lo != both.hi) {
        const std::size_t first = both.lo / kBlockWords * 2 * kBlockWords, end = row_length(both.hi);
        std::memcpy(row(to) + first, row(from) + first, (end - first) * sizeof(std::uint64_t));
    }
    signs_[to] = signs_[from];
    spans_[to] = spans_[from];
}

void RowTableau::clear_row(std::size_t i) {
    const Span span = spans_[i];
    flip_column_bits(i, row(i), span);
    if (span.lo != span.hi) {
        const std::size_t first = span.lo / kBlockWords * 2 * kBlockWords, end = row_length(span.hi);
        std::memset(row(i) + first, 0, (end - first) * sizeof(std::uint64_t));
    }
    signs_[i] = 0;
    spans_[i] = Span{};
}

std::size_t RowTableau::first_row_with_x(std::size_t q, std::size_t from, std::size_t to) const {
    const std::uint64_t* column = x_column(q);
    for (std::size_t w = from / 64; w * 64 < to; ++w) {
        std::uint64_t b = column[w];
        if (w * 64 < from) b &= ~std::uint64_t{0} << (from % 64);
        if (b != 0) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
            return i < to ? i : to;
        }
    }
    return to;
}

}  // namespace vorn::internal
