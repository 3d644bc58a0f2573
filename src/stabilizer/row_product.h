#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::internal {

// A row of the tableau by rows holds its X and Z words in blocks of kBlockWords: one cache line of
// X words, then one of the Z words of the same qubits, so that a row's X and Z bits on a qubit lie
// in one pair of adjacent lines. X word w is at x_at(w), Z word w at z_at(w); a row of `words` words
// takes row_length(words) words, those past the last X or Z word zero.
constexpr std::size_t kBlockWords = 8;
constexpr std::size_t x_at(std::size_t w) { return (w / kBlockWords) * 2 * kBlockWords + w % kBlockWords; }
constexpr std::size_t z_at(std::size_t w) { return x_at(w) + kBlockWords; }
constexpr std::size_t row_length(std::size_t words) {
    return (words + kBlockWords - 1) / kBlockWords * 2 * kBlockWords;
}

// Memory for rows: aligned to a pair of cache lines, so that each block of a row is whole lines
// (a register load never straddles two) and its X and Z lines form one aligned pair; a large
// tableau also asks for huge pages, since its products jump from row to row, each row on pages of
// its own.
void* allocate_rows(std::size_t bytes);
void free_rows(void* p, std::size_t bytes);

template <class T>
struct RowAllocator {
    using value_type = T;
    RowAllocator() = default;
    template <class U>
    RowAllocator(const RowAllocator<U>&) {}
    T* allocate(std::size_t count) { return static_cast<T*>(allocate_rows(count * sizeof(T))); }
    void deallocate(T* p, std::size_t count) { free_rows(p, count * sizeof(T)); }
    bool operator==(const RowAllocator&) const = default;
};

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

using RowProduct = unsigned (*)(std::uint64_t* h, const std::uint64_t* i, WordSpan span);

// Multiplies row i into row h (x_h ^= x_i, z_h ^= z_i) and returns the sum over qubits j of
// g(x_ij, z_ij, x_hj, z_hj) mod 4, where g is the phase exponent of the product of the two
// single-qubit Paulis: 0 where they commute, +1 when row h holds the successor of row i's Pauli in
// the cycle X -> Y -> Z -> X, -1 otherwise. Row i must be zero outside `span`; only the blocks
// holding the span are read (where row i is zero the product changes nothing and adds 0). The rows
// must not overlap. row_product_loop() is the widest loop this processor has (AVX-512 with its
// vector popcount, AVX2, or plain words); a caller with many rows to multiply looks it up once.
RowProduct row_product_loop();
inline unsigned row_product(std::uint64_t* h, const std::uint64_t* i, WordSpan span) {
    return row_product_loop()(h, i, span);
}

// The rows a chain multiplies in: row offset + i for every set bit i, from..to-1, of `marks`, in
// ascending order. Row r starts at rows + r * stride, is zero outside spans[r] and has phase
// signs[r].
struct ChainRows {
    const std::uint64_t* marks;
    std::size_t from, to, offset;
    const std::uint64_t* rows;
    std::size_t stride;
    const WordSpan* spans;
    const std::uint8_t* signs;
};

using RowChain = unsigned (*)(std::uint64_t* h, WordSpan& span, const ChainRows& rows);

// Multiplies the rows into row h in turn and returns the sum over them of 2 r_i + their phase sum
// (as row_product returns it), mod 4; widens `span`, row h's, by theirs. No row may be row h. One
// reduction at the end instead of one per row.
RowChain row_chain_loop();

// Words per register of the loop row_product runs (1 for the portable loop).
std::size_t row_product_lanes();

// Lets tests compare every loop width this machine has with the portable loop: row_product then
// runs the widest loop of at most `lanes` words per register.
void limit_row_product(std::size_t lanes);

}  // namespace vorn::internal
