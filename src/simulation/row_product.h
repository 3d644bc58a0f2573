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

// Words [lo, hi) of a row outside which its X and Z words are all zero (lo == hi: a zero row).
struct WordSpan {
    std::size_t lo = 0, hi = 0;
};

// Widens s to cover t as well.
inline void widen(WordSpan& s, WordSpan t) {
    if (t.lo == t.hi) return;
    if (s.lo == s.hi) {
        s = t;
    } else {
        s.lo = t.lo < s.lo ? t.lo : s.lo;
        s.hi = t.hi > s.hi ? t.hi : s.hi;
    }
}

// The rows a chain multiplies in: row offset + i for every set bit i, from..to-1, of `marks`, in
// ascending order. Row r has its X words at rows + r * stride and its Z words `words` further, is
// zero outside spans[r], and has phase signs[r].
struct ChainRows {
    const std::uint64_t* marks;
    std::size_t from, to, offset;
    const std::uint64_t* rows;
    std::size_t stride, words;
    const WordSpan* spans;
    const std::uint8_t* signs;
};

using RowChain = unsigned (*)(std::uint64_t* xh, std::uint64_t* zh, WordSpan& span, const ChainRows& rows);

// Multiplies the rows into row h in turn, x_h ^= x_i and z_h ^= z_i for each, and returns the sum
// over them of 2 r_i + their phase sum (as row_product returns it), mod 4; widens `span`, row h's,
// by theirs. Each row is read only on its span: where it is zero it changes nothing and adds 0.
// No row may be row h. One reduction at the end instead of one per row.
RowChain row_chain_loop();

// Words per register of the loop row_product runs (1 for the portable loop).
std::size_t row_product_lanes();

// Lets tests compare every loop width this machine has with the portable loop: row_product then
// runs the widest loop of at most `lanes` words per register.
void limit_row_product(std::size_t lanes);

}  // namespace vorn::internal
