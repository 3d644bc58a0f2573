#include "circuit/clifford_angles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace vorn {
namespace {

using internal::Amplitude;
using internal::clifford_at_angles;
using internal::gate_info;
using internal::GateInfo;
using internal::TableauAction;
using internal::TableauOp;
using internal::TableauStep;
using Dense = std::vector<Amplitude>;

constexpr double half_pi = std::numbers::pi / 2;

using vorn::test_support::adjoint;
using vorn::test_support::product;

// |tr(a^dagger b)| / dim: 1 exactly when b is a times a phase (both unitary).
double phase_overlap(const Dense& a, const Dense& b, std::size_t dim) {
    Amplitude trace = 0.0;
    for (std::size_t e = 0; e < dim * dim; ++e) trace += std::conj(a[e]) * b[e];
    return std::abs(trace) / static_cast<double>(dim);
}

// The Pauli string on k qubits whose letter on qubit m is (code >> 2m) & 3 (I, X, Y, Z).
Dense pauli_string(std::size_t code, std::size_t k) {
    const std::size_t dim = std::size_t{1} << k;
    Dense p(dim * dim);
    for (std::size_t col = 0; col < dim; ++col) {
        std::size_t row = col;
        Amplitude value = 1.0;
        for (std::size_t m = 0; m < k; ++m) {
            const std::size_t letter = (code >> (2 * m)) & 3;
            const bool bit = (col >> m) & 1;
            if (letter == 1 || letter == 2) row ^= std::size_t{1} << m;
            if (letter == 2) value *= bit ? Amplitude(0.0, -1.0) : Amplitude(0.0, 1.0);
            if (letter == 3 && bit) value = -value;
        }
        p[row * dim + col] = value;
    }
    return p;
}

// The textbook test, independent of the code under test: u is Clifford when it takes every X and Z
// on one qubit to a Pauli string (up to a sign).
bool is_clifford_matrix(const Dense& u, std::size_t k) {
    const std::size_t dim = std::size_t{1} << k;
    for (std::size_t m = 0; m < k; ++m) {
        for (const std::size_t letter : {1u, 3u}) {
            const Dense image =
                product(product(u, pauli_string(letter << (2 * m), k), dim), adjoint(u, dim), dim);
            bool pauli = false;
            for (std::size_t code = 0; code < (std::size_t{1} << (2 * k)); ++code)
                pauli = pauli || phase_overlap(pauli_string(code, k), image, dim) > 1.0 - 1e-9;
            if (!pauli) return false;
        }
    }
    return true;
}

// The matrix of the steps, from the state vector's own kernels: each column is the run of the
// steps (as h, s, ... records) from one basis state.
Dense steps_matrix(const TableauAction& action, std::size_t k) {
    Circuit c(k);
    for (const TableauStep& step : action) {
        switch (step.op) {
            case TableauOp::h:
                c.h(step.a);
                break;
            case TableauOp::s:
                c.s(step.a);
                break;
            case TableauOp::sdg:
                c.sdg(step.a);
                break;
            case TableauOp::x:
                c.x(step.a);
                break;
            case TableauOp::y:
                c.y(step.a);
                break;
            case TableauOp::z:
                c.z(step.a);
                break;
            case TableauOp::cx:
                c.cx(step.a, step.b);
                break;
            case TableauOp::cy:
                c.cy(step.a, step.b);
                break;
            case TableauOp::cz:
                c.cz(step.a, step.b);
                break;
            case TableauOp::swap:
                c.swap(step.a, step.b);
                break;
        }
    }
    const std::size_t dim = std::size_t{1} << k;
    Dense m(dim * dim);
    for (std::size_t col = 0; col < dim; ++col) {
        State basis = zero_state(k);
        basis.amplitudes[0] = 0.0;
        basis.amplitudes[col] = 1.0;
        const State out = run(c, basis);
        for (std::size_t row = 0; row < dim; ++row) m[row * dim + col] = out.amplitudes[row];
    }
    return m;
}

std::vector<const GateInfo*> angled_kinds() {
    std::vector<const GateInfo*> kinds;
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const GateInfo* info = gate_info(static_cast<GateKind>(k));
        if (info->matrix != nullptr && info->n_angles > 0) kinds.push_back(info);
    }
    return kinds;
}

// Every kind with angles, at every combination of quarter turns over two full periods (written
// once as 0 .. 7 quarters and once shifted by -8, as negative angles): the gate is taken exactly
// when its matrix is Clifford, and then its steps are the matrix up to a global phase.
TEST(CliffordAngles, TakesExactlyTheCliffordMatricesWithTheirSteps) {
    for (const GateInfo* info : angled_kinds()) {
        const std::size_t k = info->n_qubits;
        const std::size_t dim = std::size_t{1} << k;
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < info->n_angles; ++i) combinations *= 8;
        for (std::size_t combination = 0; combination < combinations; ++combination) {
            for (const int shift : {0, -8}) {
                Gate gate;
                gate.kind = info->kind;
                std::string name = info->name;
                for (std::size_t i = 0, rest = combination; i < info->n_angles; ++i, rest /= 8) {
                    const int quarters = static_cast<int>(rest % 8) + shift;
                    gate.params.push_back(quarters * half_pi);
                    name += ' ';
                    name += std::to_string(quarters);
                }
                const Dense u = internal::catalog_matrix(gate);
                const std::optional<TableauAction> steps = clifford_at_angles(info->kind, gate.params.data());
                ASSERT_EQ(steps.has_value(), is_clifford_matrix(u, k)) << name;
                if (steps) {
                    EXPECT_GT(phase_overlap(steps_matrix(*steps, k), u, dim), 1.0 - 1e-12) << name;
                }
            }
        }
    }
}

// Where the line falls: the tolerance, angles far from zero, and angles that are no number.
TEST(CliffordAngles, AnglesNearAndFarFromTheQuarterTurns) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        GateKind kind;
        std::vector<double> angles;
        bool taken;
    };
    const Row rows[] = {
        {GateKind::rz, {half_pi + 0.9e-12}, true},
        {GateKind::rz, {half_pi - 0.9e-12}, true},
        {GateKind::rz, {half_pi + 2e-12}, false},
        {GateKind::rx, {-half_pi - 2e-12}, false},
        {GateKind::rz, {1000 * half_pi}, true},
        {GateKind::rz, {-999 * half_pi}, true},
        {GateKind::ry, {0.0}, true},
        {GateKind::rz, {std::numbers::pi / 4}, false},
        {GateKind::crz, {std::numbers::pi}, true},
        {GateKind::crz, {half_pi}, false},
        {GateKind::cp, {half_pi}, false},
        {GateKind::rzz, {half_pi}, true},
        {GateKind::u, {half_pi, 0.0, std::numbers::pi + 2e-12}, false},
        {GateKind::rz, {nan}, false},
        {GateKind::rz, {inf}, false},
        {GateKind::u, {half_pi, -inf, 0.0}, false},
        {GateKind::t, {}, false},
        {GateKind::h, {}, true},
        {GateKind::measure, {}, false},
        {static_cast<GateKind>(200), {}, false},
    };
    for (const Row& row : rows) {
        const GateInfo* info = gate_info(row.kind);
        EXPECT_EQ(clifford_at_angles(row.kind, row.angles.data()).has_value(), row.taken)
            << (info != nullptr ? info->name : "unknown") << " "
            << (row.angles.empty() ? 0.0 : row.angles[0]);
    }
}

Circuit basis_ghz(std::size_t n) {
    // h as rz(pi/2) sx rz(pi/2), up to a phase: the shape other tools write.
    Circuit c(n);
    c.rz(0, half_pi);
    c.sx(0);
    c.rz(0, half_pi);
    for (std::size_t q = 0; q + 1 < n; ++q) c.cx(q, q + 1);
    c.measure_all();
    return c;
}

RunOptions by_angle() {
    RunOptions options;
    options.clifford_angles = true;
    return options;
}

// Asked for, the method choice and the tableau take such gates; the rule by kind (is_clifford,
// chosen_method, the calls without the option, the tableau's own factory) stays as it was.
TEST(CliffordAngles, OnlyTheCallsThatAskGoByAngle) {
    const Circuit ghz = basis_ghz(3);
    EXPECT_FALSE(is_clifford(ghz));
    EXPECT_EQ(chosen_method(ghz), Method::StateVector);
    EXPECT_EQ(simulate(ghz, Method::Auto)->name(), "state vector");
    EXPECT_EQ(simulate(ghz, Method::Auto, by_angle())->name(), "stabilizer");
    EXPECT_EQ(simulate(ghz, Method::Stabilizer, by_angle())->name(), "stabilizer");
    EXPECT_EQ(simulate(ghz, Method::Trajectory, by_angle())->name(), "stabilizer");
    test_support::expect_error<std::invalid_argument>([&] { simulate(ghz, Method::Stabilizer); },
                                                      "stabilizer backend requires a Clifford circuit (it "
                                                      "contains a non-Clifford gate); use Method::Auto or "
                                                      "Method::StateVector");
    test_support::expect_error<std::invalid_argument>([&] { make_stabilizer_simulation(ghz); },
                                                      "stabilizer backend: non-Clifford gate encountered");

    Circuit near(1);
    near.rz(0, half_pi + 2e-12);
    near.measure(0, 0);
    EXPECT_EQ(simulate(near, Method::Auto, by_angle())->name(), "state vector");
    test_support::expect_error<std::invalid_argument>([&] { simulate(near, Method::Stabilizer, by_angle()); },
                                                      "stabilizer backend requires a Clifford circuit (it "
                                                      "contains a non-Clifford gate); use Method::Auto or "
                                                      "Method::StateVector");

    std::mt19937 engine(3);
    const auto tableau = simulate(ghz, Method::Auto, by_angle());
    for (int shot = 0; shot < 20; ++shot) {
        const std::vector<int> bits = tableau->sample(engine);
        EXPECT_TRUE(bits == std::vector<int>(3, bits[0]));
    }
}

// Random circuits of every angled kind at random quarter turns (where Clifford), between layers of
// h and s that spread the state: the tableau's expectation values are the state vector's.
TEST(CliffordAngles, TableauMatchesTheStateVector) {
    std::mt19937 engine(21);
    const std::size_t n = 3;
    for (const GateInfo* info : angled_kinds()) {
        for (int trial = 0; trial < 6; ++trial) {
            Circuit c(n);
            for (int step = 0; step < 10; ++step) {
                std::vector<std::size_t> order = {0, 1, 2};
                std::shuffle(order.begin(), order.end(), engine);
                c.h(order[0]);
                c.s(order[1]);
                order.resize(info->n_qubits);
                Gate gate;
                gate.kind = info->kind;
                gate.qubits = order;
                do {
                    gate.params.clear();
                    for (std::size_t i = 0; i < info->n_angles; ++i)
                        gate.params.push_back(static_cast<int>(engine() % 16) - 8 + 1e-13 * (trial - 3));
                    for (double& angle : gate.params) angle *= half_pi;
                } while (!clifford_at_angles(info->kind, gate.params.data()));
                c.add(gate);
            }
            const State psi = run(c);
            const auto tableau = simulate(c, Method::Stabilizer, by_angle());
            for (const char* pauli : {"ZII", "IXI", "IIY", "XYZ", "ZZX", "YXI", "ZZZ"})
                EXPECT_NEAR(tableau->expval(pauli), expval(psi, pauli), 1e-11) << info->name << " " << pauli;
        }
    }
}

// Shot by shot too: a conditioned rx(pi) is an x, so the second bit always copies the first.
TEST(CliffordAngles, ShotByShotTableauTakesThemToo) {
    Circuit flip(1);
    flip.rx(0, std::numbers::pi);
    Circuit c(2);
    c.ry(0, half_pi);
    c.measure(0, 0);
    c.conditioned({0}, 1, flip, {1});
    c.measure(1, 1);
    const auto shots = simulate(c, Method::Auto, by_angle());
    EXPECT_EQ(shots->name(), "stabilizer");
    EXPECT_EQ(simulate(c, Method::Auto)->name(), "trajectory");
    std::mt19937 engine(5);
    const std::vector<std::uint8_t> table = shots->sample_many(engine, 200);
    std::size_t ones = 0;
    for (std::size_t k = 0; k < 200; ++k) {
        EXPECT_EQ(table[2 * k], table[2 * k + 1]);
        ones += table[2 * k];
    }
    EXPECT_GT(ones, 60u);
    EXPECT_LT(ones, 140u);
}

}  // namespace
}  // namespace vorn
