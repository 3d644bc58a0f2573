#include "stabilizer/inverse_tableau.h"

#include <algorithm>
#include <bit>

namespace vorn::internal {

InverseTableau::InverseTableau(std::size_t n)
    : n_(n),
      words_((n + 63) / 64),
      stride_(row_length(words_)),
      bits_(2 * n * stride_, 0),
      signs_(2 * n, 0),
      scratch_(3 * stride_, 0) {
    for (std::size_t k = 0; k < n; ++k) {
        row(k)[x_at(k / 64)] |= std::uint64_t{1} << (k % 64);
        row(n + k)[z_at(k / 64)] |= std::uint64_t{1} << (k % 64);
    }
}

void InverseTableau::multiply_into(std::size_t h, std::size_t i, unsigned phase) {
    const unsigned sum = row_product(row(h), row(i), WordSpan{0, words_});
    const unsigned exponent = sum + 2u * signs_[h] + 2u * signs_[i] + phase;
    signs_[h] = (exponent & 3u) == 2u ? 1 : 0;
}

void InverseTableau::swap_rows(std::size_t i, std::size_t j) {
    std::swap_ranges(row(i), row(i) + stride_, row(j));
    std::swap(signs_[i], signs_[j]);
}

// H^-1 X H = Z and H^-1 Z H = X: the two rows trade places.
void InverseTableau::h(std::size_t a) { swap_rows(a, n_ + a); }

// S^-1 X S = -Y = -i X Z = i Z X: row a becomes i (row n+a)(row a). row_product forms
// (row n+a)(row a); the rows anticommute, so its odd power of i and the extra i make a sign.
void InverseTableau::s(std::size_t a) { multiply_into(a, n_ + a, 1); }

// S X S^-1 = Y = i X Z = -i Z X.
void InverseTableau::sdg(std::size_t a) { multiply_into(a, n_ + a, 3); }

// CX X_c CX = X_c X_t and CX Z_t CX = Z_c Z_t; the other two generators are fixed.
void InverseTableau::cx(std::size_t c, std::size_t t) {
    multiply_into(c, t, 0);
    multiply_into(n_ + t, n_ + c, 0);
}

void InverseTableau::cy(std::size_t c, std::size_t t) {
    sdg(t);
    cx(c, t);
    s(t);
}

// CZ X_a CZ = X_a Z_b and CZ X_b CZ = Z_a X_b; Z rows are fixed.
void InverseTableau::cz(std::size_t a, std::size_t b) {
    multiply_into(a, n_ + b, 0);
    multiply_into(b, n_ + a, 0);
}

void InverseTableau::swap(std::size_t a, std::size_t b) {
    swap_rows(a, b);
    swap_rows(n_ + a, n_ + b);
}

namespace {

// The parity of the set bits of a word, without a popcount instruction (the build targets
// processors that may lack one, where std::popcount is a library call).
inline bool parity(std::uint64_t w) {
    w ^= w >> 32;
    w ^= w >> 16;
    w ^= w >> 8;
    w ^= w >> 4;
    w ^= w >> 2;
    w ^= w >> 1;
    return (w & 1u) != 0;
}

// Counts of set bits over a row's words, kept bit-sliced (ones, twos) so the word loop needs no
// popcount: the total is popcount(ones) + 2 popcount(twos).
struct Tally {
    std::uint64_t ones = 0, twos = 0;
    void add(std::uint64_t c) {
        twos ^= ones & c;
        ones ^= c;
    }
    bool odd() const { return parity(ones); }
    // Bit 1 of the total: the parity of the number of pairs of counted bits, C(total, 2).
    bool odd_pairs() const {
        const bool from_ones = ones != 0 && ((std::popcount(ones) >> 1) & 1) != 0;
        return from_ones != parity(twos);
    }
};

// CX from k onto every target at once. The gates commute, so take them in ascending order. The
// rule for one, r ^= x_k z_j (x_j ^ z_k ^ 1), sees z_k after the earlier targets added their z_j:
// summed, the sign changes (when x_k is set) by the parity of #{j : z_j and (x_j == z_k)} plus the
// number of pairs of targets with z_j set. Then x_j ^= x_k on every target and z_k ^= the parity of
// those z_j.
inline void cx_fan_out(std::uint64_t* row, std::uint8_t& r, bool xk, bool& zk, const std::uint64_t* targets,
                       WordSpan words) {
    Tally m;
    if (xk) {
        std::uint64_t count = 0;
        for (std::size_t w = words.lo; w < words.hi; ++w) {
            const std::uint64_t c = row[z_at(w)] & targets[w];
            const std::uint64_t x = row[x_at(w)];
            m.add(c);
            count ^= c & (zk ? x : ~x);
            row[x_at(w)] = x ^ targets[w];
        }
        if (parity(count) != m.odd_pairs()) r ^= 1u;
    } else {
        for (std::size_t w = words.lo; w < words.hi; ++w) m.ones ^= row[z_at(w)] & targets[w];
    }
    if (m.odd()) zk = !zk;
}

// CZ between k and every target at once, in ascending order. The rule for one,
// r ^= x_k x_j (z_k ^ z_j), sees z_k after the earlier targets added their x_j: summed, the sign
// changes (when x_k is set) by the parity of #{j : x_j and (z_j != z_k)} plus the pairs of targets
// with x_j set. Then z_j ^= x_k on every target and z_k ^= the parity of those x_j.
inline void cz_fan_out(std::uint64_t* row, std::uint8_t& r, bool xk, bool& zk, const std::uint64_t* targets,
                       WordSpan words) {
    Tally m;
    if (xk) {
        std::uint64_t count = 0;
        for (std::size_t w = words.lo; w < words.hi; ++w) {
            const std::uint64_t c = row[x_at(w)] & targets[w];
            const std::uint64_t z = row[z_at(w)];
            m.add(c);
            count ^= c & (zk ? ~z : z);
            row[z_at(w)] = z ^ targets[w];
        }
        if (parity(count) != m.odd_pairs()) r ^= 1u;
    } else {
        for (std::size_t w = words.lo; w < words.hi; ++w) m.ones ^= row[x_at(w)] & targets[w];
    }
    if (m.odd()) zk = !zk;
}

// The input-side gates of a collapse, as updates of one row R to G R G^dagger with the usual
// tableau rules on the row's bits (r is the row's sign). Every row is updated on its own, so a
// collapse applies all its gates to one row before the next, in one pass over the rows.
struct Collapse {
    std::size_t k;            // the qubit the measured row ends on
    const std::uint64_t* cx;  // CX from k onto these qubits (k not among them), or null
    WordSpan cx_words;        // the words where cx has bits
    bool sdg;                 // then sdg on k
    const std::uint64_t* cz;  // then CZ between k and these qubits, or null
    WordSpan cz_words;
    bool x;  // after h on k, x on k
};

// Every gate of the collapse on one row; the bits of qubit k are kept in xk, zk until the end.
inline void collapse_row(std::uint64_t* row, std::uint8_t& r, const Collapse& c) {
    const std::size_t kx = x_at(c.k / 64), kz = z_at(c.k / 64);
    const std::uint64_t bit = std::uint64_t{1} << (c.k % 64);
    bool xk = (row[kx] & bit) != 0, zk = (row[kz] & bit) != 0;
    if (c.cx != nullptr) cx_fan_out(row, r, xk, zk, c.cx, c.cx_words);
    // sdg is s then z: the sign changes when x is set and z was clear; z ^= x.
    if (c.sdg && xk) {
        if (!zk) r ^= 1u;
        zk = !zk;
    }
    if (c.cz != nullptr) cz_fan_out(row, r, xk, zk, c.cz, c.cz_words);
    // h: r ^= x z, and x and z trade places.
    if (xk && zk) r ^= 1u;
    std::swap(xk, zk);
    if (c.x && zk) r ^= 1u;
    row[kx] = xk ? row[kx] | bit : row[kx] & ~bit;
    row[kz] = zk ? row[kz] | bit : row[kz] & ~bit;
}

// The words [lo, hi) outside which `words` are zero (lo == hi when all are).
WordSpan nonzero_words(const std::uint64_t* words, std::size_t count) {
    std::size_t lo = 0, hi = count;
    while (lo < hi && words[lo] == 0) ++lo;
    while (hi > lo && words[hi - 1] == 0) --hi;
    return WordSpan{lo, hi};
}

}  // namespace

// The state is C|0...0>, so measuring Z_a measures P = C^-1 Z_a C (row n + a) on |0...0>. With no
// X bit, P is a signed product of Z's: the outcome is its sign. Otherwise the outcome is a fair
// coin, and the state collapses by rewriting C as C V with gates V on the input side that keep
// |0...0> (V^-1 P V turns into +-X_k): CX from k onto P's other X qubits, sdg on k if P then has a
// Y there, CZ from k onto P's Z qubits. Measuring +-X_k on |0...0> leaves qubit k in H X^b |0>, so
// C gains H_k and, when the drawn outcome needs it, X_k; every row is conjugated along, and row
// n + a ends as (-1)^outcome Z_k. The gates are worked out on a copy of P first, then applied to
// every row in one pass.
int InverseTableau::measure(std::size_t a, std::mt19937& engine) {
    const std::size_t p = n_ + a;
    const std::uint64_t* measured = row(p);
    std::size_t k = n_;
    for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t x = measured[x_at(w)];
        if (x != 0) {
            k = w * 64 + static_cast<std::size_t>(std::countr_zero(x));
            break;
        }
    }
    if (k == n_) return signs_[p];

    std::uint64_t* cx_targets = scratch_.data();
    std::uint64_t* cz_targets = cx_targets + stride_;
    std::uint64_t* copy = cz_targets + stride_;
    const std::uint64_t kbit = std::uint64_t{1} << (k % 64);
    std::copy(measured, measured + stride_, copy);
    std::uint8_t sign = signs_[p];
    for (std::size_t w = 0; w < words_; ++w) cx_targets[w] = copy[x_at(w)];
    cx_targets[k / 64] &= ~kbit;
    Collapse c{k, nullptr, nonzero_words(cx_targets, words_), false, nullptr, {}, false};
    if (c.cx_words.lo < c.cx_words.hi) c.cx = cx_targets;
    bool xk = true, zk = (copy[z_at(k / 64)] & kbit) != 0;
    if (c.cx != nullptr) cx_fan_out(copy, sign, xk, zk, c.cx, c.cx_words);
    c.sdg = zk;
    // After the sdg, P has X on k alone: its Z bits are the CZ targets.
    for (std::size_t w = 0; w < words_; ++w) cz_targets[w] = copy[z_at(w)];
    cz_targets[k / 64] &= ~kbit;
    c.cz_words = nonzero_words(cz_targets, words_);
    if (c.cz_words.lo < c.cz_words.hi) c.cz = cz_targets;
    // The sdg and the CZs leave the sign of +-X_k as it is, and so does h turning it into +-Z_k.
    const std::uint8_t outcome = static_cast<std::uint8_t>(engine() & 1u);
    c.x = sign != outcome;
    for (std::size_t i = 0; i < 2 * n_; ++i) collapse_row(row(i), signs_[i], c);
    return outcome;
}

}  // namespace vorn::internal
