/*
 * Shared helpers for the state-vector engine's tests. Amplitude vectors are compared either bit
 * for bit or within a tolerance. Random unnormalized states, basis states and random gates are
 * built, the gates through record from each kind's arity and angle count. A guard object puts the
 * threading settings back when a test's scope ends.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "statevector/wide_loops.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

// Helpers the state-vector engine's test files share: random states and gates, and comparisons of
// amplitudes to the last bit.
namespace vorn::statevector_testing {

using Amp = std::complex<double>;
using Amps = std::vector<Amp>;

inline constexpr double r = 0.7071067811865475;

// Restores the default single thread (and the wide loops) after tests that change them.
class ThreadCountGuard {
public:
    // Runs on scope exit, so a test that stops early on a failed ASSERT still restores one thread
    // and the wide-loop limit for later tests.
    ~ThreadCountGuard() {
        set_num_threads(1);
        internal::limit_wide_loops(~std::size_t{0});
    }
};

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Compares raw bit patterns, so 0.0 against -0.0 counts as a mismatch, while two NaNs with equal
// bits match. FAIL is fatal, so only the first differing amplitude is reported.
inline void expect_same_bits(const Amps& actual, const Amps& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (bits(actual[i].real()) != bits(expected[i].real()) ||
            bits(actual[i].imag()) != bits(expected[i].imag())) {
            FAIL() << "amplitude " << i << ": " << actual[i] << " != " << expected[i];
        }
    }
}

// Takes the modulus of the complex difference, so real and imaginary errors count together. Stops
// at the first amplitude that is too far off.
inline void expect_near(const Amps& actual, const Amps& expected, double tolerance = 1e-12) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_LT(std::abs(actual[i] - expected[i]), tolerance) << "amplitude " << i;
    }
}

// Fills all 2^n amplitudes with standard-normal real and imaginary parts and never normalizes
// them, so tests must not assume unit norm.
inline State random_state(std::size_t n, std::mt19937& rng) {
    std::normal_distribution<double> normal;
    State state;
    state.amplitudes.resize(std::size_t{1} << n);
    for (Amp& a : state.amplitudes) a = {normal(rng), normal(rng)};
    return state;
}

inline State basis_state(std::size_t n, std::size_t index) {
    State state = zero_state(n);
    // Amplitude 0 is cleared before index is set, so index 0 still ends up as the single 1.
    state.amplitudes[0] = 0.0;
    state.amplitudes[index] = 1.0;
    return state;
}

// Distinct random qubits below n.
inline std::vector<std::size_t> random_qubits(std::size_t count, std::size_t n, std::mt19937& rng) {
    // Shuffles all n qubits and keeps the first count, which makes them distinct; count is meant
    // to be at most n.
    std::vector<std::size_t> all(n);
    for (std::size_t q = 0; q < n; ++q) all[q] = q;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

using test_support::record;

// Reads the kind's underlying value: up to 11 means one qubit, up to 21 two, anything above three.
// This holds only while the enum keeps the order of all_unitary_kinds below.
inline std::size_t arity(GateKind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    return k <= 11 ? 1 : k <= 21 ? 2 : 3;
}

inline std::size_t angle_count(GateKind kind) {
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

// Angles are uniform in [-7, 7), and the qubits come from random_qubits, so they are distinct and
// below n.
inline Gate random_gate(GateKind kind, std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    std::vector<double> params(angle_count(kind));
    for (double& p : params) p = angle(rng);
    return record(kind, random_qubits(arity(kind), n, rng), params);
}

// Ordered by arity: 12 one-qubit kinds, 10 two-qubit kinds, then 2 three-qubit kinds, matching the
// value ranges arity relies on.
inline constexpr GateKind all_unitary_kinds[] = {
    GateKind::h,   GateKind::x,   GateKind::y,  GateKind::z,    GateKind::s,   GateKind::sdg,
    GateKind::t,   GateKind::tdg, GateKind::rx, GateKind::ry,   GateKind::rz,  GateKind::u,
    GateKind::ch,  GateKind::cx,  GateKind::cy, GateKind::cz,   GateKind::crx, GateKind::cry,
    GateKind::crz, GateKind::cu,  GateKind::cp, GateKind::swap, GateKind::ccx, GateKind::cswap};

}  // namespace vorn::statevector_testing
