/*
 * Checks vorn's state-vector layer against independent references. It covers the sizing of
 * zero_state and the parallel_for worker pool: how it chunks work, serialises callers, rethrows
 * exceptions and wakes sleeping threads. It checks the index walk the kernels use, and every gate
 * kernel and the matrix kernel against a dense product and, bit for bit, against a plain per-index
 * loop. It checks the fused runner apply_circuit against fused matrices built column by column.
 * Tests that change the thread count or the wide-loop limit hold a ThreadCountGuard, so later
 * tests start on one thread with no width excluded.
 */
#include "vorn/statevector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "statevector/index_walk.h"
#include "statevector/kernels.h"
#include "statevector/wide_loops.h"
#include "test_support.h"
#include "vorn/circuit.h"

namespace vorn {
namespace {

using Amp = std::complex<double>;
using Amps = std::vector<Amp>;
using Calls = std::vector<std::pair<std::size_t, std::size_t>>;

// The Hadamard entry as a literal. literal_apply uses it for h, t, tdg and ch, and
// ExactValuesOfTheStatedArithmetic requires H on |0> to give exactly {r, r}.
constexpr double r = 0.7071067811865475;

// Restores the default single thread (and the wide loops) after tests that change them.
class ThreadCountGuard {
public:
    // Runs at scope exit even when an ASSERT leaves the test early, so a failure cannot leave
    // later tests on several threads or with narrowed loops. The largest size_t lifts the width
    // limit.
    ~ThreadCountGuard() {
        set_num_threads(1);
        internal::limit_wide_loops(~std::size_t{0});
    }
};

// Compares raw IEEE representations, so 0.0 and -0.0 differ here, unlike with operator==.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Reports only the first differing amplitude. The ASSERT on the sizes returns from this void
// helper only, so the caller carries on while the failure stays recorded.
void expect_same_bits(const Amps& actual, const Amps& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (bits(actual[i].real()) != bits(expected[i].real()) ||
            bits(actual[i].imag()) != bits(expected[i].imag())) {
            FAIL() << "amplitude " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
}

// The tolerance is an absolute bound on the complex distance, not a relative one; random_state
// amplitudes are of order one.
void expect_near(const Amps& actual, const Amps& expected, double tolerance = 1e-12) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_LT(std::abs(actual[i] - expected[i]), tolerance) << "amplitude " << i;
    }
}

// Real and imaginary parts are standard normal draws, taken left to right as braced initialisation
// guarantees. The state is left unnormalised, which the linear kernels do not mind.
State random_state(std::size_t n, std::mt19937& rng) {
    std::normal_distribution<double> normal;
    State state;
    state.amplitudes.resize(std::size_t{1} << n);
    for (Amp& a : state.amplitudes) a = {normal(rng), normal(rng)};
    return state;
}

// Starts from zero_state for its size checks, clears index 0, then sets index. With index 0 this
// gives |0...0> back, because the set comes after the clear. index must be below 2^n.
State basis_state(std::size_t n, std::size_t index) {
    State state = zero_state(n);
    state.amplitudes[0] = 0.0;
    state.amplitudes[index] = 1.0;
    return state;
}

// Distinct random qubits below n.
std::vector<std::size_t> random_qubits(std::size_t count, std::size_t n, std::mt19937& rng) {
    std::vector<std::size_t> all(n);
    for (std::size_t q = 0; q < n; ++q) all[q] = q;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

using test_support::record;

// Goes by the enum's numeric value: values up to 11 count as one-qubit kinds, up to 21 as
// two-qubit kinds, and anything higher as three-qubit kinds. These helpers rely on the enum
// keeping that order.
std::size_t arity(GateKind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    return k <= 11 ? 1 : k <= 21 ? 2 : 3;
}

// The number of params random_gate draws. It matches the counts in the runner's error messages,
// such as "a cu gate needs 3 angles".
std::size_t angle_count(GateKind kind) {
    switch (kind) {
        case GateKind::u:
        case GateKind::cu:
            return 3;
        case GateKind::rx:
        case GateKind::ry:
        case GateKind::rz:
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cp:
            return 1;
        default:
            return 0;
    }
}

// ---- Textbook matrices, local bit m = m-th listed qubit (control first). Used with the dense
// reference, which checks what each kind means.

Amps textbook_single(GateKind kind, const std::vector<double>& p) {
    // Row-major {m00, m01, m10, m11}. A controlled kind returns only its target block, so crx,
    // cry, crz, ch, cx and cy share their plain kinds' entries.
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
        // u and cu with p = {theta, phi, lambda}: m01 carries lambda = p[2], m10 carries phi =
        // p[1], and m11 carries both.
        default:  // u, cu
            return {std::cos(p[0] / 2), -std::exp(i * p[2]) * std::sin(p[0] / 2),
                    std::exp(i * p[1]) * std::sin(p[0] / 2),
                    std::exp(i * (p[1] + p[2])) * std::cos(p[0] / 2)};
    }
}

// Builds the 2^k identity and edits it. Local index bit m comes from the m-th listed qubit, so for
// two qubits the control is bit 0 and the target is bit 1. Local index 3 means both are 1.
Amps textbook_matrix(GateKind kind, const std::vector<double>& p) {
    const std::size_t k = arity(kind);
    const std::size_t dim = std::size_t{1} << k;
    if (k == 1) return textbook_single(kind, p);
    Amps m(dim * dim, 0.0);
    for (std::size_t d = 0; d < dim; ++d) m[d * dim + d] = 1.0;
    auto permute = [&](std::size_t a, std::size_t b) {
        m[a * dim + a] = m[b * dim + b] = 0.0;
        m[a * dim + b] = m[b * dim + a] = 1.0;
    };
    switch (kind) {
        case GateKind::cz:
            // In the 4x4 matrix, entry 15 = 3 * 4 + 3 is the (3, 3) entry: both qubits 1. It is
            // the only amplitude that cz and cp change.
            m[15] = -1.0;
            break;
        case GateKind::cp:
            m[15] = std::polar(1.0, p[0]);
            break;
        case GateKind::swap:
            permute(1, 2);
            break;
        case GateKind::ccx:
            // Local 3 has both controls set and the target clear; local 7 also has the target set.
            permute(3, 7);
            break;
        case GateKind::cswap:
            // Local 3 (control and bit 1 set) and local 5 (control and bit 2 set) are the
            // control-on states whose swapped bits differ.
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
    std::size_t mask = 0;
    for (std::size_t q : qubits) mask |= std::size_t{1} << q;
    auto local = [&](std::size_t i) {
        std::size_t l = 0;
        for (std::size_t m = 0; m < qubits.size(); ++m) l |= ((i >> qubits[m]) & 1) << m;
        return l;
    };
    const std::size_t dim = std::size_t{1} << qubits.size();
    Amps out(in.size(), 0.0);
    for (std::size_t i = 0; i < in.size(); ++i) {
        for (std::size_t j = 0; j < in.size(); ++j) {
            if ((i & ~mask) == (j & ~mask)) out[i] += small[local(i) * dim + local(j)] * in[j];
        }
    }
    return out;
}

// ---- The stated arithmetic, written as plainly as possible: every index tested, std::complex
// products. The kernels must match it bit for bit.

void literal_pairs(Amps& a, std::size_t set, std::size_t clear, std::ptrdiff_t partner,
                   const std::function<void(Amp&, Amp&)>& f) {
    // Calls f on a[k] and a[k + partner] for each k with all set bits on and all clear bits off.
    // Callers put the partner bit in clear, so each pair is visited once. partner is signed so
    // that swap and cswap can pair with a lower index. For cz and cp, partner 0 makes both
    // references the same element.
    for (std::size_t k = 0; k < a.size(); ++k) {
        if ((k & set) == set && (k & clear) == 0) f(a[k], a[k + partner]);
    }
}

// The bit-exact reference. Each kind is its own std::complex arithmetic, and the kernels must
// round the same way. For controlled kinds q[0] is the control. Kinds with no case, such as
// measure or barrier, leave a unchanged.
void literal_apply(Amps& a, const Gate& gate, const std::vector<std::size_t>& q) {
    const auto b = [](std::size_t x) { return std::size_t{1} << x; };
    const std::vector<double>& p = gate.params;
    // Both inputs are copied first, because x0 is overwritten before x1 is computed from it.
    auto matrix_pair = [](Amp m00, Amp m01, Amp m10, Amp m11) {
        return [=](Amp& x0, Amp& x1) {
            const Amp a0 = x0, a1 = x1;
            x0 = m00 * a0 + m01 * a1;
            x1 = m10 * a0 + m11 * a1;
        };
    };
    auto single = [&](Amps m) -> std::function<void(Amp&, Amp&)> {
        return matrix_pair(m[0], m[1], m[2], m[3]);
    };
    // cos and sin of 0.5 * theta. The ExactValues rz check expects the same product.
    auto half = [](double theta) { return std::pair{std::cos(0.5 * theta), std::sin(0.5 * theta)}; };
    // u's entries written out into real and imaginary parts from cos and sin of phi, lambda and
    // their sum, with p[2] as lambda and p[1] as phi.
    auto u_matrix = [&]() -> Amps {
        const auto [c, s] = half(p[0]);
        const double l = p[2], f = p[1];
        return {Amp(c, 0.0), Amp(-(std::cos(l) * s), -(std::sin(l) * s)),
                Amp(std::cos(f) * s, s * std::sin(f)), Amp(std::cos(l + f) * c, std::sin(l + f) * c)};
    };
    auto rotation = [&](GateKind kind) -> Amps {
        const auto [c, s] = half(p[0]);
        // rx/crx, then ry/cry. Anything else is rz/crz, whose diagonal (c, -s), (c, s) is e^(-i
        // theta/2), e^(i theta/2).
        if (kind == GateKind::rx || kind == GateKind::crx) return {c, Amp(0.0, -s), Amp(0.0, -s), c};
        if (kind == GateKind::ry || kind == GateKind::cry) return {c, -s, s, c};
        return {Amp(c, -s), 0.0, 0.0, Amp(c, s)};
    };
    auto swap = [](Amp& x, Amp& y) { std::swap(x, y); };
    const Amp i(0.0, 1.0);
    switch (gate.kind) {
        case GateKind::h:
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
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), single(rotation(gate.kind)));
        case GateKind::cu:
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), single(u_matrix()));
        case GateKind::ch:
            // ch adds first and then scales by r, two roundings per component instead of the three
            // in r*a0 + r*a1. The kernel must match this order.
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), [](Amp& x0, Amp& x1) {
                const Amp a0 = x0, a1 = x1;
                x0 = Amp((a1.real() + a0.real()) * r, (a1.imag() + a0.imag()) * r);
                x1 = Amp((a0.real() - a1.real()) * r, (a0.imag() - a1.imag()) * r);
            });
        case GateKind::cx:
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), swap);
        case GateKind::cy:
            // x0 = -i a1 and x1 = i a0, formed by swapping real and imaginary parts with a sign
            // change, so no multiplication rounds.
            return literal_pairs(a, b(q[0]), b(q[1]), b(q[1]), [](Amp& x0, Amp& x1) {
                const Amp a0 = x0, a1 = x1;
                x0 = Amp(a1.imag(), -a1.real());
                x1 = Amp(-a0.imag(), a0.real());
            });
        case GateKind::cz:
        case GateKind::cp: {
            const Amp phase =
                gate.kind == GateKind::cz ? Amp(-1.0, 0.0) : Amp(std::cos(p[0]), std::sin(p[0]));
            // Both qubits go in set, with nothing in clear and partner 0. Only indices with both
            // bits 1 are touched, each multiplied by the phase; the second reference is ignored.
            return literal_pairs(a, b(q[0]) | b(q[1]), 0, 0, [phase](Amp& x, Amp&) { x = phase * x; });
        }
        case GateKind::swap:
            // The q0=1, q1=0 index exchanges with the q0=0, q1=1 index. For qubits {0, 2}: set 1,
            // clear 4, partner 3, so index 1 swaps with index 4.
            return literal_pairs(a, b(q[0]), b(q[1]), std::ptrdiff_t(b(q[1])) - std::ptrdiff_t(b(q[0])),
                                 swap);
        case GateKind::ccx:
            // Both controls set and the target clear; the partner flips the target bit on.
            return literal_pairs(a, b(q[0]) | b(q[1]), b(q[2]), b(q[2]), swap);
        case GateKind::cswap:
            // With the control set, an index with q1=1 and q2=0 exchanges with q1=0 and q2=1, so
            // the partner is b(q2) - b(q1).
            return literal_pairs(a, b(q[0]) | b(q[1]), b(q[2]),
                                 std::ptrdiff_t(b(q[2])) - std::ptrdiff_t(b(q[1])), swap);
        default:
            return;
    }
}

// The plain reference for apply_matrix. For each of the a.size()/dim bases with the gate's bits
// zero, it gathers the dim amplitudes in local order, multiplies row by row and scatters the
// results back. offset[l] places local bit m at qubits[m].
void literal_matrix(Amps& a, const std::vector<std::size_t>& qubits, const Amps& matrix) {
    const std::size_t dim = std::size_t{1} << qubits.size();
    std::vector<std::size_t> sorted = qubits;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> offset(dim, 0);
    for (std::size_t l = 0; l < dim; ++l) {
        for (std::size_t m = 0; m < qubits.size(); ++m) {
            if ((l >> m) & 1) offset[l] += std::size_t{1} << qubits[m];
        }
    }
    Amps in(dim), out(dim);
    for (std::size_t j = 0; j < a.size() / dim; ++j) {
        std::size_t base = j;
        // Inserts a zero bit at each gate position in ascending order; inserting lower first keeps
        // the higher positions right. For qubits {2, 0} and j = 1: inserting at 0 gives 2, and
        // inserting at 2 leaves 2, so qubit 1 is set.
        for (std::size_t p : sorted) base = ((base >> p) << (p + 1)) | (base & ((std::size_t{1} << p) - 1));
        for (std::size_t l = 0; l < dim; ++l) in[l] = a[base | offset[l]];
        for (std::size_t row = 0; row < dim; ++row) {
            Amp sum = 0.0;
            // Sums from column 0 upward starting at zero. This accumulation order is what
            // apply_matrix must reproduce bit for bit.
            for (std::size_t col = 0; col < dim; ++col) sum = sum + matrix[row * dim + col] * in[col];
            out[row] = sum;
        }
        for (std::size_t l = 0; l < dim; ++l) a[base | offset[l]] = out[l];
    }
}

// Angles are uniform in [-7, 7), more than a full turn either way. The qubits are distinct, from
// random_qubits.
Gate random_gate(GateKind kind, std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    std::vector<double> params(angle_count(kind));
    for (double& p : params) p = angle(rng);
    return record(kind, random_qubits(arity(kind), n, rng), params);
}

// The 24 unitary kinds that textbook_matrix and literal_apply both model. measure, barrier, block
// and probe are left out.
constexpr GateKind all_unitary_kinds[] = {
    GateKind::h,   GateKind::x,   GateKind::y,  GateKind::z,    GateKind::s,   GateKind::sdg,
    GateKind::t,   GateKind::tdg, GateKind::rx, GateKind::ry,   GateKind::rz,  GateKind::u,
    GateKind::ch,  GateKind::cx,  GateKind::cy, GateKind::cz,   GateKind::crx, GateKind::cry,
    GateKind::crz, GateKind::cu,  GateKind::cp, GateKind::swap, GateKind::ccx, GateKind::cswap};

}  // namespace

// ---- State vector

TEST(ZeroState, HoldsOneAtIndexZero) {
    // With zero qubits the state is a single amplitude 1.
    EXPECT_EQ(zero_state(0).amplitudes, Amps{1.0});
    const State three = zero_state(3);
    ASSERT_EQ(three.amplitudes.size(), 8u);
    EXPECT_EQ(three.amplitudes[0], Amp(1.0, 0.0));
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(three.amplitudes[i], Amp(0.0, 0.0));
}

TEST(ZeroState, RefusesCountsTooLargeBeforeAllocating) {
    // 59..63 exceed the vector's limit; 64 and above cannot be shifted. None may wrap to a small
    // state or try (and fail) to allocate.
    for (std::size_t n : {59u, 60u, 63u, 64u, 65u, 128u, 1000u}) {
        EXPECT_THROW(zero_state(n), std::length_error) << n;
    }
}

// ---- Worker pool

struct RecordedLoop {
    // calls is sorted by begin. first_on_caller records whether the range starting at 0 ran on the
    // thread that called parallel_for.
    Calls calls;
    bool first_on_caller = false;
};

// The mutex guards calls because ranges may run at once. The sort removes the dependence on
// completion order.
RecordedLoop record_loop(std::size_t n) {
    RecordedLoop loop;
    std::mutex mutex;
    const std::thread::id caller = std::this_thread::get_id();
    internal::parallel_for(n, [&](std::size_t begin, std::size_t end) {
        std::lock_guard<std::mutex> lock(mutex);
        loop.calls.emplace_back(begin, end);
        if (begin == 0) loop.first_on_caller = std::this_thread::get_id() == caller;
    });
    std::sort(loop.calls.begin(), loop.calls.end());
    return loop;
}

TEST(ParallelFor, SplitsIntoEqualChunksWithTheCallerTakingTheFirst) {
    ThreadCountGuard guard;
    struct Case {
        unsigned threads;
        std::size_t n;
        Calls calls;
    };
    // Below 16384 elements everything is one range. From 16384 up, the count is split into ceil(n
    // / threads) pieces, with the rest in the last: 20000 on 3 threads gives 6667, 6667 and 6666.
    // n = 0 calls the body not at all.
    const Case cases[] = {
        {1, 100000, {{0, 100000}}},
        {4, 16383, {{0, 16383}}},
        {4, 16384, {{0, 4096}, {4096, 8192}, {8192, 12288}, {12288, 16384}}},
        {3, 20000, {{0, 6667}, {6667, 13334}, {13334, 20000}}},
        {4, 1, {{0, 1}}},
        {4, 0, {}},
        {1, 0, {}},
    };
    for (const Case& c : cases) {
        set_num_threads(c.threads);
        EXPECT_EQ(num_threads(), c.threads);
        const RecordedLoop loop = record_loop(c.n);
        EXPECT_EQ(loop.calls, c.calls) << c.threads << " threads, n = " << c.n;
        if (!c.calls.empty()) {
            EXPECT_TRUE(loop.first_on_caller);
        }
    }
}

TEST(ParallelFor, FollowsAChangeOfThreadCount) {
    ThreadCountGuard guard;
    set_num_threads(4);
    EXPECT_EQ(record_loop(16384).calls.size(), 4u);
    set_num_threads(2);
    EXPECT_EQ(record_loop(16384).calls, (Calls{{0, 8192}, {8192, 16384}}));
    // 0 asks for hardware concurrency, or 1 when the platform reports none.
    set_num_threads(0);
    const unsigned hardware = std::thread::hardware_concurrency();
    EXPECT_EQ(num_threads(), hardware == 0 ? 1u : hardware);
}

TEST(ParallelFor, SerialisesConcurrentCallers) {
    ThreadCountGuard guard;
    set_num_threads(2);
    // inside counts each caller's chunks in flight. A body seeing the other caller's count above
    // zero means two loops overlapped in the pool. yield widens that window.
    std::atomic<int> inside[2] = {0, 0};
    std::atomic<bool> overlapped{false};
    auto caller = [&](int me) {
        for (int loop = 0; loop < 200; ++loop) {
            internal::parallel_for(16384, [&](std::size_t, std::size_t) {
                ++inside[me];
                if (inside[1 - me].load() != 0) overlapped = true;
                std::this_thread::yield();
                --inside[me];
            });
        }
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped.load());
}

TEST(ParallelFor, RethrowsABodyExceptionAfterEveryThreadFinished) {
    ThreadCountGuard guard;
    set_num_threads(2);
    // With 2 threads the two 16384 ranges fall to the caller (begin 0) and a worker (begin 16384).
    // Each round throws from one of them while the other sleeps 20 ms and then counts, so finished
    // == 1 shows parallel_for waited for it before rethrowing.
    for (std::size_t thrower : {std::size_t{0}, std::size_t{16384}}) {
        std::atomic<int> finished{0};
        try {
            internal::parallel_for(32768, [&](std::size_t begin, std::size_t) {
                if (begin == thrower) throw std::runtime_error("body failed");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
            });
            // ADD_FAILURE rather than FAIL, so the finished check below still runs.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "body failed");
        }
        EXPECT_EQ(finished.load(), 1) << "thrower chunk " << thrower;
    }
    EXPECT_EQ(record_loop(32768).calls.size(), 2u);  // the pool still works
}

// Threads that wait longer than they poll go to sleep; a loop must still wake them, and the caller
// must still be woken when a worker's share outlasts its own. A lost wake-up hangs this test.
TEST(ParallelFor, WakesThreadsThatWentToSleep) {
    ThreadCountGuard guard;
    set_num_threads(3);
    for (int round = 0; round < 20; ++round) {
        // Even rounds idle 3 ms first, long enough for workers to go to sleep. Rounds with round %
        // 4 < 2 also make the worker shares sleep, so the caller finishes first and must be woken.
        // 3 * 16384 on 3 threads gives three shares.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 == 0 ? 3 : 0));
        std::atomic<int> shares{0};
        internal::parallel_for(3 * 16384, [&](std::size_t begin, std::size_t) {
            if (begin != 0 && round % 4 < 2) std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ++shares;
        });
        EXPECT_EQ(shares.load(), 3) << "round " << round;
    }
}

// Run only by the ctest entries that start a fresh process with VORN_NUM_THREADS set (or unset)
// and the count it should give in VORN_EXPECTED_THREADS.
TEST(ThreadCountFromEnvironment, IsDecidedOnFirstUse) {
    const char* expected = std::getenv("VORN_EXPECTED_THREADS");
    if (expected == nullptr) GTEST_SKIP() << "needs a fresh process with VORN_EXPECTED_THREADS";
    EXPECT_EQ(num_threads(), static_cast<unsigned>(std::atoi(expected)));
    // Once decided, the environment is not read again; set_num_threads overrides it.
    setenv("VORN_NUM_THREADS", "7", 1);
    EXPECT_EQ(num_threads(), static_cast<unsigned>(std::atoi(expected)));
    set_num_threads(3);
    EXPECT_EQ(num_threads(), 3u);
    // Back to the single thread the other tests assume.
    set_num_threads(1);
}

// ---- Kernels

// Kernels visit only the indices passing their bit test; each range of a loop over all 32 indices
// must get exactly its share of them, in order: the passing indices numbered (begin >> c) to
// (end >> c) - 1 (every range, every pattern on 5 bits), so that the ranges of any partition
// together visit each passing index once.
TEST(IndexWalk, EnumeratesEachRangesShareOfThePassingIndices) {
    // Takes every set of one to three positions among 5 bits and every fixed value on them. The
    // passing indices are those k with (k & set) == fixed, 32 >> c of them. For c = 2, the range
    // [5, 13) must visit passing numbers 1 and 2.
    for (std::size_t set = 1; set < 32; ++set) {
        if (std::popcount(set) > 3) continue;
        std::vector<std::size_t> positions;
        for (std::size_t p = 0; p < 5; ++p) {
            if ((set >> p) & 1) positions.push_back(p);
        }
        for (std::size_t fixed = 0; fixed < 32; ++fixed) {
            if ((fixed & ~set) != 0) continue;
            internal::BitPattern pattern;
            // Positions are handed over highest first, or in the order 2, 0, 1, so make_pattern's
            // result must not depend on how they are listed.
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
                    const std::vector<std::size_t> expected(passing.begin() + (begin >> c),
                                                            passing.begin() + (end >> c));
                    // Each run reports a first index and a length, with successive indices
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

// Random qubits and angles on 5 qubits, 8 trials per kind, checked against the textbook meaning to
// 1e-12.
TEST(Kernels, EveryKindMatchesTheDenseProduct) {
    std::mt19937 rng(11);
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

// Random complex matrices, not unitary, on 1 to 4 of 6 qubits. The tolerance is 1e-11 because up
// to 16 products are summed per amplitude.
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
    // Every register width at n = 6 on one thread, and at n = 15 on 3 threads, whose ranges are
    // not aligned to any block.
    for (const Setting setting : {Setting{6, 1, 4}, Setting{6, 1, 2}, Setting{6, 1, 0}, Setting{15, 1, 4},
                                  Setting{15, 3, 4}, Setting{15, 3, 2}, Setting{15, 3, 0}}) {
        const std::size_t n = setting.n;
        {
            set_num_threads(setting.threads);
            internal::limit_wide_loops(setting.widest);
            for (GateKind kind : all_unitary_kinds) {
                // Fewer trials at 15 qubits, where each state holds 32768 amplitudes.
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
            for (std::size_t k = 1; k <= 4; ++k) placements.push_back(random_qubits(k, n, rng));
            for (const std::vector<std::size_t>& qubits : placements) {
                const std::size_t k = qubits.size();
                // Random complex entries. Bit equality needs no unitarity.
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
    EXPECT_EQ(bits(internal::inv_sqrt2), bits(1.0 / std::sqrt(2.0)));
    // Pins the constant's representation, so the kernels' Hadamard factor cannot change silently.
    EXPECT_EQ(bits(internal::inv_sqrt2), 0x3fe6a09e667f3bccu);

    State state = zero_state(1);
    const std::size_t q0 = 0;
    apply_gate(state, record(GateKind::h, {0}), &q0);
    expect_same_bits(state.amplitudes, {r, r});
    apply_gate(state, record(GateKind::h, {0}), &q0);
    // r*r + r*r rounds just below 1, and the kernel must give this value exactly, not 1.0.
    expect_same_bits(state.amplitudes, {0.9999999999999998, 0.0});

    // Half-angle sine and cosine as one joint evaluation gives them.
    std::mt19937 rng(14);
    std::uniform_real_distribution<double> angle(-100.0, 100.0);
    for (int trial = 0; trial < 100; ++trial) {
        const double theta = angle(rng);
        State rz = zero_state(1);
        apply_gate(rz, record(GateKind::rz, {0}, {theta}), &q0);
        // From |0> only amplitude 0 changes, to (cos, -sin) of half theta, matching one joint
        // evaluation bit for bit.
        expect_same_bits(rz.amplitudes, {Amp(std::cos(0.5 * theta), -std::sin(0.5 * theta)), 0.0});
    }
    // cp(0.7) on |00> only touches index 3, and u(0, 0, 0.7) has m00 = cos 0 = 1 and m10 = e^(i
    // phi) * sin 0 = 0. Both must leave |00> exactly unchanged.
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
    State col0 = zero_state(1), col1 = basis_state(1, 1);
    apply_gate(col0, u, &q0);
    apply_gate(col1, u, &q0);
    EXPECT_EQ(col0.amplitudes[1], Amp(1.0, 0.0));                             // m10
    // cos(pi/2) in doubles is this small positive value, not 0, so u(pi, 0, pi) is not an exact X.
    EXPECT_EQ(bits(col0.amplitudes[0].real()), bits(6.123233995736766e-17));  // m00
    EXPECT_LT(std::abs(col1.amplitudes[0] - 1.0), 2e-16);                     // m01
    EXPECT_LT(std::abs(col1.amplitudes[1]), 2e-16);                           // m11
    EXPECT_NE(col1.amplitudes[1], Amp(0.0, 0.0));
}

TEST(Kernels, BasisStateMoves) {
    struct Case {
        GateKind kind;
        std::vector<std::size_t> qubits;
        std::size_t n, from, to;
    };
    // Index bit q is qubit q. cx {1, 0} uses qubit 1 as control, so 2 moves to 3. ccx leaves 1
    // alone because qubit 1 is clear. cswap moves 3 (qubits 0 and 1) to 5 (qubits 0 and 2). swap
    // gives the same map in either qubit order.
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
    // cz must not depend on qubit order, down to the bits.
    expect_same_bits(a.amplitudes, b.amplitudes);

    State phased = original;
    apply_gate(phased, record(GateKind::cp, ab, {0.3}), ab.data());
    for (std::size_t i = 0; i < 8; ++i) {
        // cp(0.3) on qubits {0, 2} must change exactly the indices with both bits set: 5 and 7.
        if ((i & 5) != 5)
            EXPECT_EQ(phased.amplitudes[i], original.amplitudes[i]) << i;
        else
            EXPECT_NE(phased.amplitudes[i], original.amplitudes[i]) << i;
    }

    // Non-unitary kinds and the unlisted value 99 must leave the state bit-identical.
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
        // A source with qubit 2 (the control) set has qubit 0, the target, flipped; other sources
        // are unchanged.
        const std::size_t to = (from & 4) ? from ^ 1 : from;
        expect_same_bits(state.amplitudes, basis_state(3, to).amplitudes);
    }
}

// ---- Fused runner

std::vector<std::size_t> identity_map(std::size_t n) {
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    return map;
}

// Takes the state by value and returns it after apply_circuit has changed it.
State run_circuit(const Circuit& circuit, State state, ProbeList* probes = nullptr) {
    apply_circuit(state, circuit, identity_map(circuit.n_qubits()), probes);
    return state;
}

// The fused matrix of `gates` on `qubits` (local bit m = qubits[m]), column by column.
Amps fused_matrix(const std::vector<Gate>& gates, const std::vector<std::size_t>& qubits) {
    const std::size_t dim = std::size_t{1} << qubits.size();
    Amps matrix(dim * dim);
    for (std::size_t col = 0; col < dim; ++col) {
        State local = basis_state(qubits.size(), col);
        for (const Gate& gate : gates) {
            std::vector<std::size_t> local_qubits;
            for (std::size_t q : gate.qubits) {
                // Each qubit is relabelled to its position in qubits, so every gate qubit must
                // appear there.
                local_qubits.push_back(std::find(qubits.begin(), qubits.end(), q) - qubits.begin());
            }
            apply_gate(local, gate, local_qubits.data());
        }
        // Column col of the matrix is the image of local basis state col.
        for (std::size_t row = 0; row < dim; ++row) matrix[row * dim + col] = local.amplitudes[row];
    }
    return matrix;
}

Circuit circuit_of(std::size_t n, const std::vector<Gate>& gates) {
    Circuit circuit(n);
    for (const Gate& gate : gates) circuit.add(gate);
    return circuit;
}

TEST(FusedRunner, FusesRunsOnTheFirstGatesQubitsInItsBitOrder) {
    std::mt19937 rng(21);
    const std::vector<Gate> one_qubit = {record(GateKind::h, {1}), record(GateKind::rz, {1}, {0.4}),
                                         record(GateKind::h, {1})};
    const std::vector<Gate> two_qubit = {record(GateKind::cx, {0, 2}), record(GateKind::rz, {2}, {0.4}),
                                         record(GateKind::cx, {0, 2})};
    // After cx(2, 0) local bit 0 is qubit 2.
    const std::vector<Gate> reversed = {record(GateKind::cx, {2, 0}), record(GateKind::ry, {0}, {0.9}),
                                        record(GateKind::h, {2})};
    const std::vector<Gate> three_qubit = {record(GateKind::ccx, {1, 3, 0}),
                                           record(GateKind::cp, {0, 3}, {1.1}),
                                           record(GateKind::u, {1}, {0.1, 0.2, 0.3})};
    const State start = random_state(4, rng);

    const Amps m1 = fused_matrix(one_qubit, {1});
    State expected = start;
    // A one-qubit run goes through apply_single with the fused 2x2 matrix. Equal bits show the
    // runner made this same single call.
    internal::apply_single(expected, 1, m1[0], m1[1], m1[2], m1[3]);
    expect_same_bits(run_circuit(circuit_of(4, one_qubit), start).amplitudes, expected.amplitudes);

    // In each case the local bit order comes from the first gate's qubits: {2, 0} for the reversed
    // run and {1, 3, 0} for the ccx run.
    for (const auto& [gates, qubits] : {std::pair{two_qubit, std::vector<std::size_t>{0, 2}},
                                        std::pair{reversed, std::vector<std::size_t>{2, 0}},
                                        std::pair{three_qubit, std::vector<std::size_t>{1, 3, 0}}}) {
        State fused = start;
        internal::apply_matrix(fused, qubits, fused_matrix(gates, qubits));
        const State result = run_circuit(circuit_of(4, gates), start);
        expect_same_bits(result.amplitudes, fused.amplitudes);
        // Fusion changes rounding only.
        State sequential = start;
        for (const Gate& gate : gates) apply_gate(sequential, gate, gate.qubits.data());
        expect_near(result.amplitudes, sequential.amplitudes);
    }
}

TEST(FusedRunner, LoneGatesAndFencesRunThroughTheirOwnKernels) {
    std::mt19937 rng(22);
    const State start = random_state(3, rng);
    const Gate h0 = record(GateKind::h, {0});
    const Gate cx01 = record(GateKind::cx, {0, 1});
    const Gate t0 = record(GateKind::t, {0});
    auto sequential = [&](const std::vector<Gate>& gates) {
        State state = start;
        for (const Gate& gate : gates) apply_gate(state, gate, gate.qubits.data());
        return state;
    };
    // h leaves the set {0} for cx: not fused.
    expect_same_bits(run_circuit(circuit_of(3, {h0, cx01}), start).amplitudes,
                     sequential({h0, cx01}).amplitudes);
    // Every fence closes the group before it.
    Circuit fenced(3);
    fenced.add(h0);
    // The measure leaves the state untouched in this runner, as EdgeCases also shows.
    fenced.measure(0, 0);
    fenced.add(t0);
    fenced.barrier("");
    fenced.add(h0);
    fenced.probe("p");
    fenced.add(t0);
    Circuit inner(1);
    fenced.append(inner, {2}, "empty");
    fenced.add(h0);
    // Measure, barrier, probe and even an empty appended block each end the group. The five gates
    // then run one by one and match sequential application exactly.
    expect_same_bits(run_circuit(fenced, start).amplitudes, sequential({h0, t0, h0, t0, h0}).amplitudes);
    // Unknown kinds change nothing and do not widen a group.
    Gate unknown = record(GateKind{99}, {0, 1, 2});
    const State with_unknown = run_circuit(circuit_of(3, {h0, unknown, t0, unknown}), start);
    State fused = start;
    // h and t on qubit 0 fuse across the unknown records into one 2x2 matrix.
    const Amps m = fused_matrix({h0, t0}, {0});
    internal::apply_single(fused, 0, m[0], m[1], m[2], m[3]);
    expect_same_bits(with_unknown.amplitudes, fused.amplitudes);
}

TEST(FusedRunner, EdgeCases) {
    EXPECT_EQ(run_circuit(Circuit(2), zero_state(2)).amplitudes, zero_state(2).amplitudes);

    Circuit hh(1);
    hh.h(0);
    hh.h(0);
    // Two H gates fused give the same sub-1 value as two separate H kernels.
    expect_same_bits(run_circuit(hh, zero_state(1)).amplitudes, {0.9999999999999998, 0.0});

    Circuit measured(1);
    measured.x(0);
    measured.measure(0, 0);
    measured.x(0);
    expect_same_bits(run_circuit(measured, zero_state(1)).amplitudes, zero_state(1).amplitudes);
}

TEST(FusedRunner, CapturesProbesInExecutionOrder) {
    Circuit inner(1, "inner");
    inner.x(0);
    inner.probe("inside");
    Circuit circuit(2);
    circuit.h(0);
    circuit.probe("p");
    circuit.h(0);
    circuit.append(inner, {1}, "");
    circuit.probe("");
    ProbeList probes;
    // A probe snapshots the state where it stands; a probe inside a block reports under its own
    // label.
    const State final_state = run_circuit(circuit, zero_state(2), &probes);
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].first, "p");
    expect_same_bits(probes[0].second.amplitudes, {r, r, 0.0, 0.0});
    EXPECT_EQ(probes[1].first, "inside");
    expect_same_bits(probes[1].second.amplitudes, {0.0, 0.0, 0.9999999999999998, 0.0});
    // The probe with an empty label is reported as ψ1 here.
    EXPECT_EQ(probes[2].first, "ψ1");
    expect_same_bits(probes[2].second.amplitudes, final_state.amplitudes);
    // Without a list the run is the same.
    expect_same_bits(run_circuit(circuit, zero_state(2)).amplitudes, final_state.amplitudes);
}

TEST(FusedRunner, BlocksRunThroughTheQubitMap) {
    Circuit flip(1);
    flip.x(0);
    Circuit outer(3);
    outer.append(flip, {2}, "");
    // flip's qubit 0 maps to qubit 2, so |000> becomes index 4.
    expect_same_bits(run_circuit(outer, zero_state(3)).amplitudes, basis_state(3, 4).amplitudes);

    // Nested: a block placing cx(0, 1) reversed, itself placed on [2, 0] of the outer circuit, and
    // the whole run mapped onto state qubits [1, 3, 0] of a 4-qubit state.
    Circuit cx(2);
    cx.cx(0, 1);
    Circuit middle(2);
    middle.x(1);
    middle.append(cx, {1, 0}, "");
    Circuit top(3);
    top.append(middle, {2, 0}, "");
    // middle's qubit 1 -> top's 0 -> state 1 (x); cx control middle 1 -> state 1, target middle 0 ->
    // top 2 -> state 0.
    State state = zero_state(4);
    apply_circuit(state, top, {1, 3, 0}, nullptr);
    // Qubit 1 is set by x, and the cx controlled on it flips qubit 0, giving 0b0011.
    expect_same_bits(state.amplitudes, basis_state(4, 0b0011).amplitudes);
}

TEST(FusedRunner, LargeRandomCircuitsAgreeAcrossThreadCountsAndLoops) {
    ThreadCountGuard guard;
    std::mt19937 rng(23);
    Circuit circuit(15);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(all_unitary_kinds) - 1);
    std::uniform_int_distribution<std::size_t> local(0, 2);
    for (int g = 0; g < 120; ++g) {
        // Small qubit range so that runs fuse; occasionally a wide gate breaks them.
        const std::size_t n = g % 7 == 0 ? 15 : 3 + 6 * (g / 40);
        circuit.add(random_gate(all_unitary_kinds[pick(rng)], n, rng));
    }
    const State start = random_state(15, rng);
    set_num_threads(1);
    const State one = run_circuit(circuit, start);
    set_num_threads(3);
    internal::limit_wide_loops(0);
    const State three = run_circuit(circuit, start);
    // One thread with every wide loop allowed and 3 threads with none must agree exactly.
    expect_same_bits(three.amplitudes, one.amplitudes);
    State sequential = start;
    // The reference applies each gate of the circuit's DAG unfused, so fused results only agree
    // with it to 1e-10.
    for (const DagNode& node : circuit.dag().nodes)
        apply_gate(sequential, node.gate, node.gate.qubits.data());
    expect_near(one.amplitudes, sequential.amplitudes, 1e-10);
}

TEST(FusedRunner, RefusesBrokenRecordsBeforeTouchingTheState) {
    Circuit pair(2, "pair");
    pair.cx(0, 1);
    auto block = [&](std::shared_ptr<const Circuit> sub, std::vector<std::size_t> qubits) {
        Gate gate = record(GateKind::block, std::move(qubits));
        gate.label = "b";
        gate.sub = std::move(sub);
        return gate;
    };
    // A circuit whose only gate is a block referring to itself, for the cycle case.
    auto self_holding = std::make_shared<Circuit>(1);
    // Not owning: the cycle would otherwise never be freed.
    self_holding->add(
        block(std::shared_ptr<const Circuit>(std::shared_ptr<void>(), self_holding.get()), {0}));

    struct Case {
        std::string name;
        Gate gate;
        std::vector<std::size_t> map;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"null sub", block(nullptr, {0}), {0, 1, 2}, "vorn: block 'b' has no sub-circuit"},
        {"short block",
         block(std::make_shared<const Circuit>(pair), {1}),
         {0, 1, 2},
         "vorn: block 'b' lists 1 qubits but its sub-circuit has 2"},
        {"cycle", block(self_holding, {0}), {0, 1, 2}, "vorn: block 'b' contains itself"},
        {"short cx", record(GateKind::cx, {1}), {0, 1, 2}, "vorn: a cx gate needs 2 qubits, got 1"},
        {"short ccx", record(GateKind::ccx, {0, 1}), {0, 1, 2}, "vorn: a ccx gate needs 3 qubits, got 2"},
        {"no angle", record(GateKind::rz, {0}), {0, 1, 2}, "vorn: a rz gate needs 1 angles, got 0"},
        {"short u", record(GateKind::cu, {0, 1}, {0.1}), {0, 1, 2}, "vorn: a cu gate needs 3 angles, got 1"},
        {"short map",
         record(GateKind::h, {2}),
         {0, 1},
         "vorn: qubit index 2 has no entry in a qubit map of 2 entries"},
        {"map past state",
         record(GateKind::h, {2}),
         {0, 1, 3},
         "vorn: qubit index 3 is out of range for a 3-qubit state"},
        {"map repeats",
         record(GateKind::cx, {0, 2}),
         {1, 2, 1},
         "vorn: a gate cannot act on qubit 1 more than once"},
        {"block through short map",
         block(std::make_shared<const Circuit>(pair), {0, 2}),
         {0, 1},
         "vorn: qubit index 2 has no entry in a qubit map of 2 entries"},
    };
    std::mt19937 rng(24);
    const State start = random_state(3, rng);
    for (const Case& c : cases) {
        // The broken record comes after gates and a probe that would otherwise have run.
        Circuit circuit(3);
        circuit.h(0);
        circuit.probe("before");
        circuit.add(c.gate);
        State state = start;
        ProbeList probes;
        try {
            apply_circuit(state, circuit, c.map, &probes);
            // ADD_FAILURE keeps going, so the state and probe checks below still run for this
            // case.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
        expect_same_bits(state.amplitudes, start.amplitudes);
        EXPECT_TRUE(probes.empty()) << c.name;
    }

    // Three amplitudes cannot be 2^n for any n, so even an empty circuit is refused.
    State odd;
    odd.amplitudes.assign(3, 0.0);
    try {
        apply_circuit(odd, Circuit(1), {0}, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "vorn: a state of 3 amplitudes does not hold a power of two");
    }

    // A block listing more qubits than its sub-circuit has ignores the extra entries.
    Circuit flip(1);
    flip.x(0);
    Circuit wide(3);
    wide.add(block(std::make_shared<const Circuit>(flip), {1, 2}));
    // flip's qubit 0 maps to qubit 1, so the result is index 2; the listed qubit 2 is unused.
    expect_same_bits(run_circuit(wide, zero_state(3)).amplitudes, basis_state(3, 2).amplitudes);
}

}  // namespace vorn
