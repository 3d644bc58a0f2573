#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::internal {

// Stabilizer tableau with destabilizers, bit-packed by qubit: for each qubit q, the X bits of all
// 2n rows sit in consecutive 64-bit words (row i is bit i % 64 of word i / 64), and so do the Z
// bits and the phase bits of the rows. Rows 0..n-1 are destabilizers, n..2n-1 stabilizer
// generators. Row i stands for (-1)^r_i * prod_q X^x Z^z (both bits set meaning Y).
//
// A gate on one or two qubits touches only those qubits' words, so it is a handful of word
// operations per 64 rows. Measurements work row by row and use RowTableau, built from this one.
class Tableau {
public:
    // The tableau of the all-zeros state: destabilizer i is X_i, stabilizer n+i is Z_i.
    explicit Tableau(std::size_t n = 0);

    std::size_t n() const { return n_; }
    // Words holding one bit per row (2n rows).
    std::size_t row_words() const { return row_words_; }

    bool x_bit(std::size_t row, std::size_t q) const { return bit(x_column(q), row); }
    bool z_bit(std::size_t row, std::size_t q) const { return bit(z_column(q), row); }
    bool sign(std::size_t row) const { return bit(signs_.data(), row); }

    const std::uint64_t* x_column(std::size_t q) const { return x_.data() + q * row_words_; }
    const std::uint64_t* z_column(std::size_t q) const { return z_.data() + q * row_words_; }
    const std::uint64_t* signs() const { return signs_.data(); }

    // Gate updates on every row. A composite gate applies its steps to one word of rows before the
    // next: rows never mix, so this equals full passes in turn.
    void h(std::size_t a);
    void x(std::size_t a);
    void y(std::size_t a);
    void z(std::size_t a);
    void s(std::size_t a);
    void sdg(std::size_t a);  // s, then z
    void cx(std::size_t a, std::size_t b);
    void cy(std::size_t a, std::size_t b);    // sdg on b, cx(a, b), s on b
    void cz(std::size_t a, std::size_t b);    // h on b, cx(a, b), h on b
    void swap(std::size_t a, std::size_t b);  // cx(a, b), cx(b, a), cx(a, b)

private:
    static bool bit(const std::uint64_t* words, std::size_t i) { return (words[i / 64] >> (i % 64)) & 1u; }
    std::uint64_t* x_column(std::size_t q) { return x_.data() + q * row_words_; }
    std::uint64_t* z_column(std::size_t q) { return z_.data() + q * row_words_; }

    std::size_t n_ = 0;
    std::size_t row_words_ = 0;
    std::vector<std::uint64_t> x_;
    std::vector<std::uint64_t> z_;
    std::vector<std::uint64_t> signs_;
};

// The gate updates by name, as the back end's dispatch on gate kinds calls them.
inline void apply_h(Tableau& t, std::size_t a) { t.h(a); }
inline void apply_x(Tableau& t, std::size_t a) { t.x(a); }
inline void apply_y(Tableau& t, std::size_t a) { t.y(a); }
inline void apply_z(Tableau& t, std::size_t a) { t.z(a); }
inline void apply_s(Tableau& t, std::size_t a) { t.s(a); }
inline void apply_sdg(Tableau& t, std::size_t a) { t.sdg(a); }
inline void apply_cx(Tableau& t, std::size_t a, std::size_t b) { t.cx(a, b); }
inline void apply_cy(Tableau& t, std::size_t a, std::size_t b) { t.cy(a, b); }
inline void apply_cz(Tableau& t, std::size_t a, std::size_t b) { t.cz(a, b); }
inline void apply_swap(Tableau& t, std::size_t a, std::size_t b) { t.swap(a, b); }

}  // namespace vorn::internal
