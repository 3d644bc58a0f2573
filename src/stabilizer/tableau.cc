/*
 * Applies Clifford gates to the column-packed tableau. Each gate walks the 64-row words of its
 * qubits' X and Z columns and the shared sign words. The single-qubit steps H, S and Z are
 * combined inside each word to form the composite gates. The constructor sets up the identity
 * tableau, which the gates then update in place.
 */
#include "stabilizer/tableau.h"

namespace vorn::internal {
namespace {

// One word (64 rows) of each update. Every step reads its operands from memory, so a two-qubit
// gate whose qubits coincide (a hand-built record) updates the rows exactly as the same steps
// applied bit by bit would.
inline void h_step(std::uint64_t* xa, std::uint64_t* za, std::uint64_t* r, std::size_t w) {
    // The sign flips only for rows with a Y on the qubit (both bits set), since H maps Y to -Y. It
    // must be read before X and Z are swapped.
    r[w] ^= xa[w] & za[w];
    const std::uint64_t x = xa[w];
    xa[w] = za[w];
    za[w] = x;
}
inline void s_step(const std::uint64_t* xa, std::uint64_t* za, std::uint64_t* r, std::size_t w) {
    // S maps Y to -X, so the Y rows flip sign before X is folded into Z, turning X into Y.
    r[w] ^= xa[w] & za[w];
    za[w] ^= xa[w];
}
inline void z_step(const std::uint64_t* xa, std::uint64_t* r, std::size_t w) { r[w] ^= xa[w]; }
inline void cx_step(std::uint64_t* xa, std::uint64_t* za, std::uint64_t* xb, std::uint64_t* zb,
                    std::uint64_t* r, std::size_t w) {
    // The sign rule reads xb and za before the next two lines change them, so it must run first.
    r[w] ^= xa[w] & zb[w] & ~(xb[w] ^ za[w]);
    xb[w] ^= xa[w];
    za[w] ^= zb[w];
}

}  // namespace

// 2n rows are rounded up to whole words: for n = 40, the 80 rows take 2 words.
Tableau::Tableau(std::size_t n)
    : n_(n),
      row_words_((2 * n + 63) / 64),
      x_(n * row_words_, 0),
      z_(n * row_words_, 0),
      signs_(row_words_, 0) {
    for (std::size_t i = 0; i < n; ++i) {
        x_column(i)[i / 64] |= std::uint64_t{1} << (i % 64);
        // Stabilizer row n+i gets Z_i. For n = 40 and i = 30, that is bit 70: word 1, bit 6.
        z_column(i)[(n + i) / 64] |= std::uint64_t{1} << ((n + i) % 64);
    }
}

void Tableau::h(std::size_t a) {
    std::uint64_t *xa = x_column(a), *za = z_column(a), *r = signs_.data();
    for (std::size_t w = 0; w < row_words_; ++w) h_step(xa, za, r, w);
}
void Tableau::x(std::size_t a) {
    const std::uint64_t* za = z_column(a);
    // X flips the sign of rows with a Z or Y on the qubit.
    for (std::size_t w = 0; w < row_words_; ++w) signs_[w] ^= za[w];
}
void Tableau::y(std::size_t a) {
    const std::uint64_t *xa = x_column(a), *za = z_column(a);
    // Y flips rows with exactly one bit set: X or Z, but not Y.
    for (std::size_t w = 0; w < row_words_; ++w) signs_[w] ^= xa[w] ^ za[w];
}
void Tableau::z(std::size_t a) {
    const std::uint64_t* xa = x_column(a);
    for (std::size_t w = 0; w < row_words_; ++w) z_step(xa, signs_.data(), w);
}
void Tableau::s(std::size_t a) {
    std::uint64_t *xa = x_column(a), *za = z_column(a), *r = signs_.data();
    for (std::size_t w = 0; w < row_words_; ++w) s_step(xa, za, r, w);
}
void Tableau::sdg(std::size_t a) {
    std::uint64_t *xa = x_column(a), *za = z_column(a), *r = signs_.data();
    for (std::size_t w = 0; w < row_words_; ++w) {
        s_step(xa, za, r, w);
        z_step(xa, r, w);
    }
}
void Tableau::cx(std::size_t a, std::size_t b) {
    std::uint64_t *xa = x_column(a), *za = z_column(a), *xb = x_column(b), *zb = z_column(b),
                  *r = signs_.data();
    for (std::size_t w = 0; w < row_words_; ++w) cx_step(xa, za, xb, zb, r, w);
}
void Tableau::cy(std::size_t a, std::size_t b) {
    std::uint64_t *xa = x_column(a), *za = z_column(a), *xb = x_column(b), *zb = z_column(b),
                  *r = signs_.data();
    for (std::size_t w = 0; w < row_words_; ++w) {
        // These two steps together are sdg on b.
        s_step(xb, zb, r, w);
        z_step(xb, r, w);
        cx_step(xa, za, xb, zb, r, w);
        s_step(xb, zb, r, w);
    }
}
void Tableau::cz(std::size_t a, std::size_t b) {
    std::uint64_t *xa = x_column(a), *za = z_column(a), *xb = x_column(b), *zb = z_column(b),
                  *r = signs_.data();
    for (std::size_t w = 0; w < row_words_; ++w) {
        h_step(xb, zb, r, w);
        cx_step(xa, za, xb, zb, r, w);
        h_step(xb, zb, r, w);
    }
}
void Tableau::swap(std::size_t a, std::size_t b) {
    std::uint64_t *xa = x_column(a), *za = z_column(a), *xb = x_column(b), *zb = z_column(b),
                  *r = signs_.data();
    for (std::size_t w = 0; w < row_words_; ++w) {
        cx_step(xa, za, xb, zb, r, w);
        cx_step(xb, zb, xa, za, r, w);
        cx_step(xa, za, xb, zb, r, w);
    }
}

}  // namespace vorn::internal
