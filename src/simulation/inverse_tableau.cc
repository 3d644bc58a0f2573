#include "simulation/inverse_tableau.h"

#include <algorithm>
#include <bit>

namespace vorn::internal {
namespace {

unsigned pairs_parity(unsigned m) { return (m * (m - 1) / 2) & 1u; }

}  // namespace

InverseTableau::InverseTableau(std::size_t n)
    : n_(n),
      words_((n + 63) / 64),
      stride_(row_length(words_)),
      bits_(2 * n * stride_, 0),
      signs_(2 * n, 0),
      mask_(words_, 0) {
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

// The conjugations below update every row R to G R G^dagger with the usual tableau rules on the
// row's bits of the gate's qubits (h: r ^= x z, swap x and z; sdg: s then z; x: r ^= z).
void InverseTableau::conjugate_h(std::size_t a) {
    const std::size_t xw = x_at(a / 64), zw = z_at(a / 64);
    const std::uint64_t bit = std::uint64_t{1} << (a % 64);
    for (std::size_t i = 0; i < 2 * n_; ++i) {
        std::uint64_t* r = row(i);
        const std::uint64_t x = r[xw] & bit, z = r[zw] & bit;
        if ((x & z) != 0) signs_[i] ^= 1u;
        r[xw] = (r[xw] & ~bit) | z;
        r[zw] = (r[zw] & ~bit) | x;
    }
}

void InverseTableau::conjugate_sdg(std::size_t a) {
    const std::size_t xw = x_at(a / 64), zw = z_at(a / 64);
    const std::uint64_t bit = std::uint64_t{1} << (a % 64);
    for (std::size_t i = 0; i < 2 * n_; ++i) {
        std::uint64_t* r = row(i);
        if ((r[xw] & bit) == 0) continue;
        // s flips the sign when z is set and then sets z ^= 1; z flips it again: the sign changes
        // exactly when z was clear.
        if ((r[zw] & bit) == 0) signs_[i] ^= 1u;
        r[zw] ^= bit;
    }
}

void InverseTableau::conjugate_x(std::size_t a) {
    const std::size_t zw = z_at(a / 64);
    const std::uint64_t bit = std::uint64_t{1} << (a % 64);
    for (std::size_t i = 0; i < 2 * n_; ++i) {
        if ((row(i)[zw] & bit) != 0) signs_[i] ^= 1u;
    }
}

// CX from k to every qubit j of `targets` (k not among them) at once. The gates commute, so take
// them in ascending j. The rule for one, r ^= x_k z_j (x_j ^ z_k ^ 1), sees z_k after the earlier
// targets added their z_j: summed, the sign changes (when x_k is set) by the parity of
// #{j : z_j and (x_j == z_k)} plus the number of pairs of targets with z_j set. Then x_j ^= x_k on
// every target and z_k ^= the parity of those z_j.
void InverseTableau::conjugate_cx_fan_out(std::size_t k, const std::vector<std::uint64_t>& targets) {
    const std::size_t kx = x_at(k / 64), kz = z_at(k / 64);
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    for (std::size_t i = 0; i < 2 * n_; ++i) {
        std::uint64_t* r = row(i);
        const bool xk = (r[kx] & bit) != 0;
        const bool zk = (r[kz] & bit) != 0;
        unsigned m = 0;
        if (xk) {
            unsigned count = 0;
            for (std::size_t w = 0; w < words_; ++w) {
                const std::uint64_t c = r[z_at(w)] & targets[w];
                const std::uint64_t x = r[x_at(w)];
                m += static_cast<unsigned>(std::popcount(c));
                count += static_cast<unsigned>(std::popcount(c & (zk ? x : ~x)));
                r[x_at(w)] = x ^ targets[w];
            }
            signs_[i] ^= static_cast<std::uint8_t>((count + pairs_parity(m)) & 1u);
        } else {
            for (std::size_t w = 0; w < words_; ++w)
                m += static_cast<unsigned>(std::popcount(r[z_at(w)] & targets[w]));
        }
        if ((m & 1u) != 0) r[kz] ^= bit;
    }
}

// CZ between k and every qubit j of `targets` at once, in ascending j. The rule for one,
// r ^= x_k x_j (z_k ^ z_j), sees z_k after the earlier targets added their x_j: summed, the sign
// changes (when x_k is set) by the parity of #{j : x_j and (z_j != z_k)} plus the pairs of targets
// with x_j set. Then z_j ^= x_k on every target and z_k ^= the parity of those x_j.
void InverseTableau::conjugate_cz_fan_out(std::size_t k, const std::vector<std::uint64_t>& targets) {
    const std::size_t kx = x_at(k / 64), kz = z_at(k / 64);
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    for (std::size_t i = 0; i < 2 * n_; ++i) {
        std::uint64_t* r = row(i);
        const bool xk = (r[kx] & bit) != 0;
        const bool zk = (r[kz] & bit) != 0;
        unsigned m = 0;
        if (xk) {
            unsigned count = 0;
            for (std::size_t w = 0; w < words_; ++w) {
                const std::uint64_t c = r[x_at(w)] & targets[w];
                const std::uint64_t z = r[z_at(w)];
                m += static_cast<unsigned>(std::popcount(c));
                count += static_cast<unsigned>(std::popcount(c & (zk ? ~z : z)));
                r[z_at(w)] = z ^ targets[w];
            }
            signs_[i] ^= static_cast<std::uint8_t>((count + pairs_parity(m)) & 1u);
        } else {
            for (std::size_t w = 0; w < words_; ++w)
                m += static_cast<unsigned>(std::popcount(r[x_at(w)] & targets[w]));
        }
        if ((m & 1u) != 0) r[kz] ^= bit;
    }
}

// The state is C|0...0>, so measuring Z_a measures P = C^-1 Z_a C (row n + a) on |0...0>. With no
// X bit, P is a signed product of Z's: the outcome is its sign. Otherwise the outcome is a fair
// coin, and the state collapses by rewriting C as C V with gates V on the input side that keep
// |0...0> (V^-1 P V turns into +-X_k): CX from k onto P's other X qubits, sdg on k if P has a Y
// there, CZ from k onto P's Z qubits. Measuring +-X_k on |0...0> leaves qubit k in H X^b |0>, so C
// gains H_k and, when the drawn outcome needs it, X_k; every row is conjugated along, and row n + a
// ends as (-1)^outcome Z_k.
int InverseTableau::measure(std::size_t a, std::mt19937& engine) {
    const std::size_t p = n_ + a;
    std::size_t k = n_;
    for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t x = row(p)[x_at(w)];
        if (x != 0) {
            k = w * 64 + static_cast<std::size_t>(std::countr_zero(x));
            break;
        }
    }
    if (k == n_) return signs_[p];

    const std::uint64_t kbit = std::uint64_t{1} << (k % 64);
    for (std::size_t w = 0; w < words_; ++w) mask_[w] = row(p)[x_at(w)];
    mask_[k / 64] &= ~kbit;
    if (std::any_of(mask_.begin(), mask_.end(), [](std::uint64_t v) { return v != 0; }))
        conjugate_cx_fan_out(k, mask_);
    if ((row(p)[z_at(k / 64)] & kbit) != 0) conjugate_sdg(k);
    for (std::size_t w = 0; w < words_; ++w) mask_[w] = row(p)[z_at(w)];
    mask_[k / 64] &= ~kbit;
    if (std::any_of(mask_.begin(), mask_.end(), [](std::uint64_t v) { return v != 0; }))
        conjugate_cz_fan_out(k, mask_);
    conjugate_h(k);
    const std::uint8_t outcome = static_cast<std::uint8_t>(engine() & 1u);
    if (signs_[p] != outcome) conjugate_x(k);
    return outcome;
}

}  // namespace vorn::internal
