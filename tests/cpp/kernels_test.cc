/*
 * Tests the state-vector kernels against two references. A dense 2^n by 2^n product of textbook
 * matrices checks what each gate kind means, within a tolerance. Literal per-index loops
 * (literal_apply, literal_matrix) fix the exact arithmetic, which the kernels must reproduce bit
 * for bit on any thread count, wide-loop width and loop policy. Further tests cover how the index
 * walk splits a loop into ranges, exact values of chosen gates, basis-state moves, and kinds that
 * must leave the state untouched. Every random input comes from a fixed-seed mt19937, so failures
 * repeat.
 */
#include "statevector/kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "circuit/gate_catalog.h"
#include "statevector/index_walk.h"
#include "statevector/loop_policy.h"
#include "statevector/product_start.h"
#include "statevector/wide_loops.h"
#include "statevector_test_support.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

namespace vorn {

using namespace statevector_testing;

namespace {

// ---- Textbook matrices, local bit m = m-th listed qubit (control first). Used with the dense
// reference, which checks what each kind means.

Amps textbook_single(GateKind kind, const std::vector<double>& p) {
    // Returns a row-major 2x2 {m00, m01, m10, m11}. The controlled kinds return only their target
    // block, which textbook_matrix embeds.
    const Amp i(0.0, 1.0);
    const double h = 1.0 / std::sqrt(2.0);
    switch (kind) {
        case GateKind::h:
            return {h, h, h, -h};
        case GateKind::x:
            return {0.0, 1.0, 1.0, 0.0};
        case GateKind::y:
            return {0.0, -i, i, 0.0};
        case GateKind::z:
            return {1.0, 0.0, 0.0, -1.0};
        case GateKind::s:
            return {1.0, 0.0, 0.0, i};
        case GateKind::sdg:
            return {1.0, 0.0, 0.0, -i};
        case GateKind::t:
            return {1.0, 0.0, 0.0, std::exp(i * (std::numbers::pi / 4))};
        case GateKind::tdg:
            return {1.0, 0.0, 0.0, std::exp(-i * (std::numbers::pi / 4))};
        case GateKind::rx:
        case GateKind::crx:
            return {std::cos(p[0] / 2), -i * std::sin(p[0] / 2), -i * std::sin(p[0] / 2), std::cos(p[0] / 2)};
        case GateKind::ry:
        case GateKind::cry:
            return {std::cos(p[0] / 2), -std::sin(p[0] / 2), std::sin(p[0] / 2), std::cos(p[0] / 2)};
        case GateKind::rz:
        case GateKind::crz:
            return {std::exp(-i * (p[0] / 2)), 0.0, 0.0, std::exp(i * (p[0] / 2))};
        case GateKind::ch:
            return {h, h, h, -h};
        case GateKind::cx:
            return {0.0, 1.0, 1.0, 0.0};
        case GateKind::cy:
            return {0.0, -i, i, 0.0};
        // p[0] enters every entry through its half-angle cosine or sine; p[1] phases the lower row
        // and p[2] the right column.
        default:  // u, cu
            return {std::cos(p[0] / 2), -std::exp(i * p[2]) * std::sin(p[0] / 2),
                    std::exp(i * p[1]) * std::sin(p[0] / 2),
                    std::exp(i * (p[1] + p[2])) * std::cos(p[0] / 2)};
    }
}

Amps textbook_matrix(GateKind kind, const std::vector<double>& p) {
    const std::size_t k = arity(kind);
    const std::size_t dim = std::size_t{1} << k;
    if (k == 1) return textbook_single(kind, p);
    // Starts from the identity; each case below overwrites only the entries that differ from it.
    Amps m(dim * dim, 0.0);
    for (std::size_t d = 0; d < dim; ++d) m[d * dim + d] = 1.0;
    // Exchanges basis states a and b: it clears both diagonal entries and sets the two
    // off-diagonal ones.
    auto permute = [&](std::size_t a, std::size_t b) {
        m[a * dim + a] = m[b * dim + b] = 0.0;
        m[a * dim + b] = m[b * dim + a] = 1.0;
    };
    switch (kind) {
        case GateKind::cz:
            // Entry 15 is row 3, column 3 of the 4x4 (3 * 4 + 3), the one basis state with both
            // bits set.
            m[15] = -1.0;
            break;
        case GateKind::cp:
            m[15] = std::polar(1.0, p[0]);
            break;
        case GateKind::swap:
            // Local states 1 (bit 0 set) and 2 (bit 1 set) trade places.
            permute(1, 2);
            break;
        case GateKind::ccx:
            // With both controls (local bits 0 and 1) set, the target bit 2 flips: 3 (011) goes to
            // 7 (111).
            permute(3, 7);
            break;
        case GateKind::cswap:
            // With the control (local bit 0) set, bits 1 and 2 trade: 3 (011) goes to 5 (101).
            permute(3, 5);
            break;
        default: {  // controlled single-qubit kinds: the target block on local indices 1 and 3
            const Amps u = textbook_single(kind, p);
            m[1 * 4 + 1] = u[0];
            m[1 * 4 + 3] = u[1];
            m[3 * 4 + 1] = u[2];
            m[3 * 4 + 3] = u[3];
        }
    }
    return m;
}

// The full 2^n x 2^n product with `small` embedded on `qubits`.
Amps dense_apply(const Amps& in, const Amps& small, const std::vector<std::size_t>& qubits) {
    // The mask holds the gate's qubits; two indices couple only if they agree on every other bit,
    // which is the identity on the rest of the state.
    std::size_t mask = 0;
    for (std::size_t q : qubits) mask |= std::size_t{1} << q;
    // Gathers bit qubits[m] of i into local bit m. With qubits {2, 0} and i = 5 (101), both bits
    // are set, so l = 3.
    auto local = [&](std::size_t i) {
        std::size_t l = 0;
        for (std::size_t m = 0; m < qubits.size(); ++m) l |= ((i >> qubits[m]) & 1) << m;
        return l;
    };
    const std::size_t dim = std::size_t{1} << qubits.size();
    Amps out(in.size(), 0.0);
    for (std::size_t i = 0; i < in.size(); ++i) {
        for (std::size_t j = 0; j < in.size(); ++j) {
            // Quadratic in the state size, so this reference only suits the small states used
            // here.
            if ((i & ~mask) == (j & ~mask)) out[i] += small[local(i) * dim + local(j)] * in[j];
        }
    }
    return out;
}

// ---- The stated arithmetic, written as plainly as possible: every index tested, std::complex
// products. The kernels must match it bit for bit.

void literal_pairs(Amps& a, std::size_t set, std::size_t clear, std::ptrdiff_t partner,
                   const std::function<void(Amp&, Amp&)>& f) {
    // Applies f to (a[k], a[k + partner]) for each k with every bit of set on and every bit of
    // clear off. Requiring the clear bit off makes k the lower member, so each pair is visited
    // once. partner may be negative; the size_t addition wraps to the right index.
    for (std::size_t k = 0; k < a.size(); ++k) {
        if ((k & set) == set && (k & clear) == 0) f(a[k], a[k + partner]);
    }
}

// Spells each kind out in std::complex products or explicit components. This fixes the order of
// operations that the bit-exact comparisons depend on.
void literal_apply(Amps& a, const Gate& gate, const std::vector<std::size_t>& q) {
    const auto b = [](std::size_t x) { return std::size_t{1} << x; };
    const std::vector<double>& p = gate.params;
    auto matrix_pair = [](Amp m00, Amp m01, Amp m10, Amp m11) {
        return [=](Amp& x0, Amp& x1) {
            // Both inputs are copied first, because x0 is overwritten before x1 is computed from
            // it.
            const Amp a0 = x0, a1 = x1;
            x0 = m00 * a0 + m01 * a1;
            x1 = m10 * a0 + m11 * a1;
        };
    };
    auto single = [&](Amps m) -> std::function<void(Amp&, Amp&)> {
        return matrix_pair(m[0], m[1], m[2], m[3]);
    };
    // Takes the half angle as 0.5 * theta; ExactValuesOfTheStatedArithmetic expects rz to give
    // exactly cos(0.5 * theta) and -sin(0.5 * theta).
    auto half = [](double theta) { return std::pair{std::cos(0.5 * theta), std::sin(0.5 * theta)}; };
    auto u_matrix = [&]() -> Amps {
        const auto [c, s] = half(p[0]);
        const double l = p[2], f = p[1];
        // m01 is -(e^{i p[2]}) s written out as components, with the minus sign outside each
        // product.
        return {Amp(c, 0.0), Amp(-(std::cos(l) * s), -(std::sin(l) * s)),
                Amp(std::cos(f) * s, s * std::sin(f)), Amp(std::cos(l + f) * c, std::sin(l + f) * c)};
    };
    auto rotation = [&](GateKind kind) -> Amps {
        const auto [c, s] = half(p[0]);
        if (kind == GateKind::rx || kind == GateKind::crx) return {c, Amp(0.0, -s), Amp(0.0, -s), c};
        if (kind == GateKind::ry || kind == GateKind::cry) return {c, -s, s, c};
        // The rz case: diag(c - i s, c + i s).
        return {Amp(c, -s), 0.0, 0.0, Amp(c, s)};
    };
    auto swap = [](Amp& x, Amp& y) { std::swap(x, y); };
    const Amp i(0.0, 1.0);
    switch (gate.kind) {
        case GateKind::h:
            // Single-qubit kinds: no control bits, and the target bit off picks the lower
            // amplitude of each pair.
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({r, r, r, -r}));
        case GateKind::x:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({0.0, 1.0, 1.0, 0.0}));
        case GateKind::y:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({0.0, -i, i, 0.0}));
        case GateKind::z:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({1.0, 0.0, 0.0, -1.0}));
        case GateKind::s:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({1.0, 0.0, 0.0, i}));
        case GateKind::sdg:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({1.0, 0.0, 0.0, -i}));
        case GateKind::t:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({1.0, 0.0, 0.0, Amp(r, r)}));
        case GateKind::tdg:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single({1.0, 0.0, 0.0, Amp(r, -r)}));
        case GateKind::rx:
        case GateKind::ry:
        case GateKind::rz:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single(rotation(gate.kind)));
        case GateKind::u:
            return literal_pairs(a, 0, b(q[0]), b(q[0]), single(u_matrix()));
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
            // Controlled kinds: the control bit on, the target bit off; the partner has the target
            // set.
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), single(rotation(gate.kind)));
        case GateKind::cu:
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), single(u_matrix()));
        case GateKind::ch:
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), [](Amp& x0, Amp& x1) {
                const Amp a0 = x0, a1 = x1;
                // Sum and difference per component, scaled by r, rather than a complex matrix
                // product.
                x0 = Amp((a1.real() + a0.real()) * r, (a1.imag() + a0.imag()) * r);
                x1 = Amp((a0.real() - a1.real()) * r, (a0.imag() - a1.imag()) * r);
            });
        case GateKind::cx:
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), swap);
        case GateKind::cy:
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), [](Amp& x0, Amp& x1) {
                const Amp a0 = x0, a1 = x1;
                // -i * a1 and i * a0 by components: -i(x + iy) = y - ix, hence (imag, -real).
                x0 = Amp(a1.imag(), -a1.real());
                x1 = Amp(-a0.imag(), a0.real());
            });
        case GateKind::cz:
        case GateKind::cp: {
            const Amp phase =
                gate.kind == GateKind::cz ? Amp(-1.0, 0.0) : Amp(std::cos(p[0]), std::sin(p[0]));
            // Partner 0 and an ignored second argument make this a phase on the indices with both
            // bits set, and no others.
            return literal_pairs(a, b(q[0]) | b(q[1]), 0, 0, [phase](Amp& x, Amp&) { x = phase * x; });
        }
        case GateKind::swap:
            // The pair is (q0 on, q1 off) and (q0 off, q1 on). With q = {0, 2}, k = 1 pairs with 1
            // + 4 - 1 = 4.
            return literal_pairs(a, b(q[0]), b(q[1]), std::ptrdiff_t(b(q[1])) - std::ptrdiff_t(b(q[0])),
                                 swap);
        case GateKind::ccx:
            return literal_pairs(a, b(q[0]) | b(q[1]), b(q[2]), b(q[2]), swap);
        case GateKind::cswap:
            // Both controls on, q2 off, swapped with q1 off, q2 on. With q = {0, 1, 2}, k = 3
            // pairs with 3 + 4 - 2 = 5.
            return literal_pairs(a, b(q[0]) | b(q[1]), b(q[2]),
                                 std::ptrdiff_t(b(q[2])) - std::ptrdiff_t(b(q[1])), swap);
        default:
            // The remaining kinds leave the amplitudes unchanged.
            return;
    }
}

void literal_matrix(Amps& a, const std::vector<std::size_t>& qubits, const Amps& matrix) {
    const std::size_t dim = std::size_t{1} << qubits.size();
    std::vector<std::size_t> sorted = qubits;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> offset(dim, 0);
    for (std::size_t l = 0; l < dim; ++l) {
        // offset[l] places local bit m on qubit qubits[m], so the matrix's local order follows the
        // listed order, not the sorted one.
        for (std::size_t m = 0; m < qubits.size(); ++m) {
            if ((l >> m) & 1) offset[l] += std::size_t{1} << qubits[m];
        }
    }
    Amps in(dim), out(dim);
    for (std::size_t j = 0; j < a.size() / dim; ++j) {
        std::size_t base = j;
        // Spreads j by inserting a zero bit at each qubit position in ascending order, so earlier
        // inserts do not shift later positions. With sorted {0, 2} and j = 1: insert at 0 gives 2,
        // insert at 2 leaves 2.
        for (std::size_t p : sorted) base = ((base >> p) << (p + 1)) | (base & ((std::size_t{1} << p) - 1));
        for (std::size_t l = 0; l < dim; ++l) in[l] = a[base | offset[l]];
        for (std::size_t row = 0; row < dim; ++row) {
            Amp sum = 0.0;
            // Accumulates columns in ascending order from zero; the kernels must match this
            // summation order exactly.
            for (std::size_t col = 0; col < dim; ++col) sum = sum + matrix[row * dim + col] * in[col];
            out[row] = sum;
        }
        // Writing back only after the whole group is computed keeps every output reading the
        // original inputs.
        for (std::size_t l = 0; l < dim; ++l) a[base | offset[l]] = out[l];
    }
}
}  // namespace

// Kernels visit only the indices passing their bit test; each range of a loop over all 32 indices
// must get exactly its share of them, in order: the passing indices numbered (begin >> c) to
// (end >> c) - 1 (every range, every pattern on 5 bits), so that the ranges of any partition
// together visit each passing index once.
TEST(IndexWalk, EnumeratesEachRangesShareOfThePassingIndices) {
    for (std::size_t set = 1; set < 32; ++set) {
        // Patterns fix 1 to 3 of the 5 bits.
        if (std::popcount(set) > 3) continue;
        std::vector<std::size_t> positions;
        for (std::size_t p = 0; p < 5; ++p) {
            if ((set >> p) & 1) positions.push_back(p);
        }
        for (std::size_t fixed = 0; fixed < 32; ++fixed) {
            // The fixed value may only have bits inside set.
            if ((fixed & ~set) != 0) continue;
            internal::BitPattern pattern;
            // The positions are listed out of ascending order, so the walk must not depend on the
            // listed order.
            if (positions.size() == 1) pattern = internal::make_pattern({positions[0]}, fixed);
            if (positions.size() == 2) pattern = internal::make_pattern({positions[1], positions[0]}, fixed);
            if (positions.size() == 3) {
                pattern = internal::make_pattern({positions[2], positions[0], positions[1]}, fixed);
            }
            for (std::size_t begin = 0; begin <= 32; ++begin) {
                for (std::size_t end = begin; end <= 32; ++end) {
                    std::vector<std::size_t> passing, visited;
                    for (std::size_t k = 0; k < 32; ++k) {
                        if ((k & set) == fixed) passing.push_back(k);
                    }
                    const std::size_t c = positions.size();
                    // With c fixed bits, one index in 2^c passes. The range [begin, end) owns
                    // passing indices numbered begin >> c to (end >> c) - 1; for c = 2 and [5, 13)
                    // those are numbers 1 and 2.
                    const std::vector<std::size_t> expected(passing.begin() + (begin >> c),
                                                            passing.begin() + (end >> c));
                    // The callback gets runs, given as a first index and a length, with members
                    // pattern.stride apart.
                    internal::for_each_share_run(begin, end, pattern,
                                                 [&](std::size_t first, std::size_t length) {
                                                     for (std::size_t i = 0; i < length; ++i)
                                                         visited.push_back(first + i * pattern.stride);
                                                 });
                    ASSERT_EQ(visited, expected)
                        << "set " << set << " fixed " << fixed << " [" << begin << ", " << end << ")";
                }
            }
        }
    }
}

TEST(Kernels, EveryKindMatchesTheDenseProduct) {
    std::mt19937 rng(11);
    // all_unitary_kinds and random_gate draw the kind's qubits among 5, so controls and targets
    // land in every order.
    for (GateKind kind : all_unitary_kinds) {
        for (int trial = 0; trial < 8; ++trial) {
            const Gate gate = random_gate(kind, 5, rng);
            State state = random_state(5, rng);
            const Amps expected =
                dense_apply(state.amplitudes, textbook_matrix(kind, gate.params), gate.qubits);
            apply_gate(state, gate, gate.qubits.data());
            expect_near(state.amplitudes, expected);
        }
    }
}

// The Gaussian matrices are not unitary and have unbounded entries, hence the looser tolerance.
TEST(Kernels, MatrixKernelMatchesTheDenseProduct) {
    std::mt19937 rng(12);
    std::normal_distribution<double> normal;
    for (std::size_t k = 1; k <= 4; ++k) {
        for (int trial = 0; trial < 6; ++trial) {
            const std::vector<std::size_t> qubits = random_qubits(k, 6, rng);
            Amps matrix(std::size_t{1} << (2 * k));
            for (Amp& m : matrix) m = {normal(rng), normal(rng)};
            State state = random_state(6, rng);
            const Amps expected = dense_apply(state.amplitudes, matrix, qubits);
            internal::apply_matrix(state, qubits, matrix);
            expect_near(state.amplitudes, expected, 1e-11);
        }
    }
}

// The kernels enumerate passing indices and vectorise; the plain per-index loop defines the bits.
// Large states with 1 and 3 threads (chunks not aligned to any block), with and without the wide
// loops, must all agree exactly.
TEST(Kernels, BitIdenticalToThePlainLoopOnAnyThreadCount) {
    ThreadCountGuard guard;
    std::mt19937 rng(13);
    std::normal_distribution<double> normal;
    // Every combination of size, thread count and (where the processor has them) wide loops.
    struct Setting {
        std::size_t n;
        unsigned threads;
        std::size_t widest;  // amplitudes per register: AVX-512 4, AVX2 2, portable 0
    };
    // Small states run many trials; 15 qubits with 3 threads gives ranges that cut blocks
    // unevenly.
    for (const Setting setting : {Setting{6, 1, 4}, Setting{6, 1, 2}, Setting{6, 1, 0}, Setting{15, 1, 4},
                                  Setting{15, 3, 4}, Setting{15, 3, 2}, Setting{15, 3, 0}}) {
        const std::size_t n = setting.n;
        {
            // Both settings hold for every call until the next setting replaces them.
            set_num_threads(setting.threads);
            internal::limit_wide_loops(setting.widest);
            for (GateKind kind : all_unitary_kinds) {
                // Fewer trials at 15 qubits, since each state has 2^15 amplitudes.
                for (int trial = 0; trial < (n == 6 ? 10 : 2); ++trial) {
                    const Gate gate = random_gate(kind, n, rng);
                    State state = random_state(n, rng);
                    Amps expected = state.amplitudes;
                    literal_apply(expected, gate, gate.qubits);
                    apply_gate(state, gate, gate.qubits.data());
                    expect_same_bits(state.amplitudes, expected);
                }
            }
            // The single-qubit kernel on every target: thread ranges cut its blocks anywhere.
            for (std::size_t q = 0; q < n; ++q) {
                Gate gate;
                gate.kind = GateKind::u;
                gate.qubits = {q};
                gate.params = {normal(rng), normal(rng), normal(rng)};
                State state = random_state(n, rng);
                Amps expected = state.amplitudes;
                literal_apply(expected, gate, gate.qubits);
                apply_gate(state, gate, gate.qubits.data());
                expect_same_bits(state.amplitudes, expected);
            }
            // Random placements, and the lowest qubits in scrambled orders (adjacent amplitudes).
            std::vector<std::vector<std::size_t>> placements = {{1, 0}, {2, 0, 1}, {0, 1, 2}, {1, 2, 0}};
            // The fixed placements above are added to by one random placement of each width from 1
            // to 4.
            for (std::size_t k = 1; k <= 4; ++k) placements.push_back(random_qubits(k, n, rng));
            for (const std::vector<std::size_t>& qubits : placements) {
                const std::size_t k = qubits.size();
                Amps matrix(std::size_t{1} << (2 * k));
                for (Amp& m : matrix) m = {normal(rng), normal(rng)};
                State state = random_state(n, rng);
                Amps expected = state.amplitudes;
                literal_matrix(expected, qubits, matrix);
                internal::apply_matrix(state, qubits, matrix);
                expect_same_bits(state.amplitudes, expected);
            }
        }
    }
}

TEST(Kernels, ExactValuesOfTheStatedArithmetic) {
    // Both checks must hold: inv_sqrt2 is the rounded quotient, and it has this exact bit pattern.
    EXPECT_EQ(bits(internal::inv_sqrt2), bits(1.0 / std::sqrt(2.0)));
    EXPECT_EQ(bits(internal::inv_sqrt2), 0x3fe6a09e667f3bccu);

    State state = zero_state(1);
    const std::size_t q0 = 0;
    apply_gate(state, record(GateKind::h, {0}), &q0);
    expect_same_bits(state.amplitudes, {r, r});
    apply_gate(state, record(GateKind::h, {0}), &q0);
    // The second h gives r * r + r * r, which falls just short of 1 because r is rounded; the
    // kernel must produce exactly that value and an exact 0.
    expect_same_bits(state.amplitudes, {0.9999999999999998, 0.0});

    // Half-angle sine and cosine as one joint evaluation gives them.
    std::mt19937 rng(14);
    std::uniform_real_distribution<double> angle(-100.0, 100.0);
    for (int trial = 0; trial < 100; ++trial) {
        const double theta = angle(rng);
        State rz = zero_state(1);
        apply_gate(rz, record(GateKind::rz, {0}, {theta}), &q0);
        // From |0>, only m00 contributes, so the amplitude is exactly m00 = (cos(0.5 theta),
        // -sin(0.5 theta)).
        expect_same_bits(rz.amplitudes, {Amp(std::cos(0.5 * theta), -std::sin(0.5 * theta)), 0.0});
    }
    // cp touches only the index with both bits set. u with p[0] = 0 has s = 0 and m00 = 1. So the
    // zero state must come back bit for bit.
    for (GateKind kind : {GateKind::cp, GateKind::u}) {
        State state1 = zero_state(2);
        const Gate gate =
            kind == GateKind::cp ? record(kind, {0, 1}, {0.7}) : record(kind, {0}, {0.0, 0.0, 0.7});
        apply_gate(state1, gate, gate.qubits.data());
        expect_same_bits(state1.amplitudes, zero_state(2).amplitudes);
    }

    // u(pi, 0, pi): an X up to rounding only.
    const double pi = std::numbers::pi;
    const Gate u = record(GateKind::u, {0}, {pi, 0.0, pi});
    // Applying u to |0> and |1> reads off the two columns of its matrix.
    State col0 = zero_state(1), col1 = basis_state(1, 1);
    apply_gate(col0, u, &q0);
    apply_gate(col1, u, &q0);
    EXPECT_EQ(col0.amplitudes[1], Amp(1.0, 0.0));                             // m10
    // m00 is the half-angle cosine at pi, which in doubles is this tiny value rather than 0.
    EXPECT_EQ(bits(col0.amplitudes[0].real()), bits(6.123233995736766e-17));  // m00
    EXPECT_LT(std::abs(col1.amplitudes[0] - 1.0), 2e-16);                     // m01
    EXPECT_LT(std::abs(col1.amplitudes[1]), 2e-16);                           // m11
    // m11 scales by that same tiny cosine, so it is small but not exactly zero.
    EXPECT_NE(col1.amplitudes[1], Amp(0.0, 0.0));
}

TEST(Kernels, BasisStateMoves) {
    struct Case {
        GateKind kind;
        std::vector<std::size_t> qubits;
        std::size_t n, from, to;
    };
    // The first listed qubit controls: cx {0, 1} leaves 2 (qubit 0 off) alone, while cx {1, 0}
    // takes 2 to 3.
    const Case cases[] = {
        {GateKind::x, {0}, 3, 0, 1},           {GateKind::x, {2}, 3, 0, 4},
        {GateKind::x, {1}, 2, 0, 2},           {GateKind::cx, {0, 1}, 2, 2, 2},
        {GateKind::cx, {1, 0}, 2, 2, 3},       {GateKind::ccx, {0, 1, 2}, 3, 3, 7},
        {GateKind::ccx, {0, 1, 2}, 3, 1, 1},   {GateKind::cswap, {0, 1, 2}, 3, 3, 5},
        {GateKind::cswap, {0, 1, 2}, 3, 2, 2}, {GateKind::swap, {0, 2}, 3, 1, 4},
        {GateKind::swap, {2, 0}, 3, 4, 1},
    };
    for (const Case& c : cases) {
        State state = basis_state(c.n, c.from);
        apply_gate(state, record(c.kind, c.qubits), c.qubits.data());
        expect_same_bits(state.amplitudes, basis_state(c.n, c.to).amplitudes);
    }
}

TEST(Kernels, SymmetricPhasesAndIgnoredKinds) {
    std::mt19937 rng(15);
    State a = random_state(3, rng);
    State b = a;
    const State original = a;
    const std::vector<std::size_t> ab = {0, 2}, ba = {2, 0};
    apply_gate(a, record(GateKind::cz, ab), ab.data());
    apply_gate(b, record(GateKind::cz, ba), ba.data());
    // cz is symmetric in its two qubits, and both orders must give identical bits.
    expect_same_bits(a.amplitudes, b.amplitudes);

    State phased = original;
    apply_gate(phased, record(GateKind::cp, ab, {0.3}), ab.data());
    for (std::size_t i = 0; i < 8; ++i) {
        // i & 5 == 5 selects the indices with qubits 0 and 2 both set, 5 and 7; only those take
        // the phase.
        if ((i & 5) != 5)
            EXPECT_EQ(phased.amplitudes[i], original.amplitudes[i]) << i;
        else
            EXPECT_NE(phased.amplitudes[i], original.amplitudes[i]) << i;
    }

    for (GateKind kind :
         {GateKind::measure, GateKind::barrier, GateKind::block, GateKind::probe, GateKind{99}}) {
        State untouched = original;
        apply_gate(untouched, record(kind, {0}), ab.data());
        expect_same_bits(untouched.amplitudes, original.amplitudes);
    }
}

TEST(Kernels, MatrixLocalBitsFollowTheListOrder) {
    // cx written for local bit 0 = control, local bit 1 = target, placed on qubits [2, 0].
    const Amps cx = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    for (std::size_t from = 0; from < 8; ++from) {
        State state = basis_state(3, from);
        internal::apply_matrix(state, {2, 0}, cx);
        // Qubit 2 (value 4) is the control and qubit 0 the target: 5 goes to 4 and 6 stays.
        const std::size_t to = (from & 4) ? from ^ 1 : from;
        expect_same_bits(state.amplitudes, basis_state(3, to).amplitudes);
    }
}

// ---- Loop policies

// The inline policy runs a loop whole on the calling thread, however many threads are configured;
// the pool policy splits it as parallel_for does.
TEST(LoopPolicy, InlineRunsTheWholeLoopOnTheCallingThread) {
    ThreadCountGuard guard;
    set_num_threads(4);
    const std::size_t n = 4 * 16384;
    for (const internal::LoopPolicy loops :
         {internal::LoopPolicy::inline_loop(), internal::LoopPolicy::pool()}) {
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        std::set<std::thread::id> threads;
        std::mutex mutex;
        // The lock is needed because pool calls run concurrently.
        loops.run(n, [&](std::size_t begin, std::size_t end) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(begin, end);
            threads.insert(std::this_thread::get_id());
        });
        // Here the pool cuts the loop into 4 ranges, one per configured thread.
        if (loops.on_pool()) {
            EXPECT_EQ(calls.size(), 4u);
            EXPECT_EQ(threads.size(), 4u);
        } else {
            EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, n}}));
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

// Every kernel gives the same bits on the calling thread alone as on the pool, with every width of
// wide loop this machine has. Each state is large enough that 3 threads split the kernel's loop,
// into ranges that cut its blocks anywhere.
TEST(LoopPolicy, KernelsGiveTheSameBitsInlineAsOnThePool) {
    ThreadCountGuard guard;
    set_num_threads(3);
    std::mt19937 rng(31);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    std::map<std::size_t, State> starts;
    // Caches one random state per size, so both policies and every width start from the same
    // amplitudes.
    auto start = [&](std::size_t n) -> const State& {
        if (!starts.count(n)) starts[n] = random_state(n, rng);
        return starts[n];
    };
    auto random_matrix = [&](std::size_t k) {
        Amps matrix(std::size_t{1} << (2 * k));
        for (Amp& m : matrix) m = {normal(rng), normal(rng)};
        return matrix;
    };
    // Applies `apply` under each policy to the same start on n qubits and compares.
    auto same_bits = [&](const std::string& what, std::size_t n, const auto& apply) {
        // Each policy gets its own copy of the same start.
        State pooled = start(n), alone = start(n);
        apply(pooled, internal::LoopPolicy::pool());
        apply(alone, internal::LoopPolicy::inline_loop());
        SCOPED_TRACE(what);
        expect_same_bits(alone.amplitudes, pooled.amplitudes);
    };
    for (std::size_t widest : {4, 2, 0}) {
        internal::limit_wide_loops(widest);
        const std::string width = " (wide loops of " + std::to_string(widest) + ")";
        for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
            const GateKind kind = static_cast<GateKind>(k);
            // Only unitary kinds have kernels that change the state.
            if (!internal::is_unitary(kind)) continue;
            const internal::GateInfo& info = *internal::gate_info(kind);
            // Adding 15 qubits to the arity makes the state large enough for 3 threads to split.
            const std::size_t n = 15 + info.n_qubits;
            std::vector<double> params(info.n_angles);
            for (double& p : params) p = angle(rng);
            const Gate gate = record(kind, random_qubits(info.n_qubits, n, rng), params);
            same_bits(std::string(info.name) + width, n, [&](State& state, internal::LoopPolicy loops) {
                internal::apply_gate(state, gate, gate.qubits.data(), loops);
            });
        }
        for (std::size_t k = 1; k <= 6; ++k) {
            const std::size_t n = 15 + k;
            const std::vector<std::size_t> qubits = random_qubits(k, n, rng);
            const Amps matrix = random_matrix(k);
            same_bits("apply_matrix on " + std::to_string(k) + width, n,
                      [&](State& state, internal::LoopPolicy loops) {
                          internal::apply_matrix(state, qubits, matrix, loops);
                      });
            same_bits("apply_matrix_fused on " + std::to_string(k) + width, n,
                      [&](State& state, internal::LoopPolicy loops) {
                          internal::apply_matrix_fused(state, qubits, matrix, loops);
                      });
        }
        const std::size_t n = 18;
        // Diagonal terms on low qubits, high ones, and both (many keys: several passes).
        std::vector<internal::DiagonalTerm> terms;
        for (std::size_t t = 0; t < 24; ++t) {
            // Terms cycle through 1, 2 and 3 qubits; each diagonal has one unit-modulus phase per
            // local basis state.
            internal::DiagonalTerm term{random_qubits(1 + t % 3, n, rng), {}};
            for (std::size_t l = 0; l < (std::size_t{1} << term.qubits.size()); ++l)
                term.diagonal.push_back(std::polar(1.0, angle(rng)));
            terms.push_back(std::move(term));
        }
        same_bits("apply_diagonal" + width, n, [&](State& state, internal::LoopPolicy loops) {
            internal::apply_diagonal(state, terms, loops);
        });
        // Runs of 4-qubit blocks chunk by chunk: chunks of the lowest 8 qubits, and of the lowest 3
        // with the top 5.
        const std::vector<internal::DenseBlock> low = {{{0, 1, 2, 3}, random_matrix(4)},
                                                       {{5, 2, 7, 4}, random_matrix(4)}};
        const std::vector<internal::DenseBlock> split = {{{0, 17, 2, 14}, random_matrix(4)},
                                                         {{15, 16, 1, 13}, random_matrix(4)}};
        for (const auto& [blocks, shape] :
             {std::pair{low, internal::ChunkShape{8, n}}, std::pair{split, internal::ChunkShape{3, n - 5}}}) {
            same_bits("chunked blocks" + width, n, [&](State& state, internal::LoopPolicy loops) {
                internal::apply_matrices_fused_in_chunks(state, blocks, shape, loops);
            });
        }
        // A product state from factors below and above qubit 9.
        std::vector<internal::ProductFactor> factors;
        for (const std::vector<std::size_t>& qubits :
             {std::vector<std::size_t>{0, 3}, {5}, {8, 1, 2}, {9, 12}, {17}, {16, 10, 11}}) {
            // The factor amplitudes are random Gaussians, not normalised.
            internal::ProductFactor factor{qubits, {}};
            for (std::size_t l = 0; l < (std::size_t{1} << qubits.size()); ++l)
                factor.amplitudes.push_back({normal(rng), normal(rng)});
            factors.push_back(std::move(factor));
        }
        same_bits("product state" + width, n, [&](State& state, internal::LoopPolicy loops) {
            // Passes 9 as the qubit that divides the factors below from those above, matching the
            // list above.
            internal::write_product_state(state, factors, 9, loops);
        });
    }
}

}  // namespace vorn
