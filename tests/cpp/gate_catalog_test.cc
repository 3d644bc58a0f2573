#include "circuit/gate_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::State;
using vorn::internal::Amplitude;
using vorn::internal::gate_info;
using vorn::internal::GateInfo;

std::vector<const GateInfo*> unitary_kinds() {
    std::vector<const GateInfo*> kinds;
    for (std::uint32_t k = 0; k < vorn::internal::kind_count; ++k) {
        const GateInfo* info = gate_info(static_cast<GateKind>(k));
        if (info->matrix != nullptr) kinds.push_back(info);
    }
    return kinds;
}

Gate random_record(const GateInfo& info, const std::vector<std::size_t>& qubits, std::mt19937& engine) {
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    Gate gate;
    gate.kind = info.kind;
    gate.qubits = qubits;
    for (std::size_t i = 0; i < info.n_angles; ++i) gate.params.push_back(angle(engine));
    return gate;
}

// The catalog matrix is what the kernels do: applying the gate to each basis state of a wider
// state, on qubits in a scrambled order, gives the matrix column scattered onto those qubits.
TEST(GateCatalog, MatrixIsWhatTheKernelsApply) {
    std::mt19937 engine(11);
    for (const GateInfo* info : unitary_kinds()) {
        const std::size_t k = info->n_qubits;
        const std::size_t n = k + 1;
        std::vector<std::size_t> qubits(n);
        for (std::size_t q = 0; q < n; ++q) qubits[q] = q;
        std::shuffle(qubits.begin(), qubits.end(), engine);
        qubits.resize(k);
        const Gate gate = random_record(*info, qubits, engine);
        const std::vector<Amplitude> matrix = vorn::internal::catalog_matrix(gate);
        const std::size_t dim = std::size_t{1} << k;
        const auto spread = [&](std::size_t local) {
            std::size_t index = 0;
            for (std::size_t m = 0; m < k; ++m)
                if ((local >> m) & 1) index |= std::size_t{1} << qubits[m];
            return index;
        };
        for (std::size_t col = 0; col < dim; ++col) {
            State state = vorn::zero_state(n);
            state.amplitudes[0] = 0.0;
            state.amplitudes[spread(col)] = 1.0;
            vorn::apply_gate(state, gate, gate.qubits.data());
            for (std::size_t row = 0; row < dim; ++row) {
                EXPECT_LT(std::abs(state.amplitudes[spread(row)] - matrix[row * dim + col]), 1e-15)
                    << info->name << " row " << row << " column " << col;
            }
        }
    }
}

// Unitary for any angles; the diagonal flag holds; the Clifford flag is set exactly for the kinds
// the tableau can evolve (checked against the state vector below).
TEST(GateCatalog, FlagsMatchTheMatrices) {
    std::mt19937 engine(12);
    for (const GateInfo* info : unitary_kinds()) {
        std::vector<std::size_t> qubits(info->n_qubits);
        for (std::size_t q = 0; q < qubits.size(); ++q) qubits[q] = q;
        const std::vector<Amplitude> m = vorn::internal::catalog_matrix(random_record(*info, qubits, engine));
        const std::size_t dim = std::size_t{1} << info->n_qubits;
        bool diagonal = true;
        for (std::size_t i = 0; i < dim; ++i) {
            for (std::size_t j = 0; j < dim; ++j) {
                Amplitude product = 0.0;
                for (std::size_t l = 0; l < dim; ++l) product += m[i * dim + l] * std::conj(m[j * dim + l]);
                EXPECT_LT(std::abs(product - (i == j ? 1.0 : 0.0)), 1e-14) << info->name;
                if (i != j && m[i * dim + j] != 0.0) diagonal = false;
            }
        }
        EXPECT_EQ(diagonal, info->diagonal) << info->name;
    }
    for (GateKind kind : {GateKind::id, GateKind::sx, GateKind::sxdg})
        EXPECT_TRUE(gate_info(kind)->clifford) << gate_info(kind)->name;
    for (GateKind kind : {GateKind::rzz, GateKind::csx, GateKind::rccx, GateKind::c3x})
        EXPECT_FALSE(gate_info(kind)->clifford) << gate_info(kind)->name;
}

// The self-inverse mark is set exactly for the kinds whose matrix is its own inverse at any angles
// (U U = I at two random settings): the inverse of a circuit and the adjoint pass take a marked kind
// as its own inverse, and a kind left unmarked would take a slower path there.
TEST(GateCatalog, SelfInverseMarksExactlyTheInvolutions) {
    std::mt19937 engine(13);
    for (const GateInfo* info : unitary_kinds()) {
        std::vector<std::size_t> qubits(info->n_qubits);
        for (std::size_t q = 0; q < qubits.size(); ++q) qubits[q] = q;
        const std::size_t dim = std::size_t{1} << info->n_qubits;
        bool involution = true;
        for (int setting = 0; setting < 2; ++setting) {
            const std::vector<Amplitude> m = vorn::internal::catalog_matrix(random_record(*info, qubits, engine));
            for (std::size_t i = 0; i < dim; ++i) {
                for (std::size_t j = 0; j < dim; ++j) {
                    Amplitude product = 0.0;
                    for (std::size_t l = 0; l < dim; ++l) product += m[i * dim + l] * m[l * dim + j];
                    if (std::abs(product - (i == j ? 1.0 : 0.0)) > 1e-14) involution = false;
                }
            }
        }
        EXPECT_EQ(info->self_inverse, involution) << info->name;
    }
}

// Random Clifford circuits in the hardware basis (sx, sxdg, id beside the first Clifford kinds)
// stay on the tableau and give the state vector's expectation values.
TEST(GateCatalog, CliffordKindsRunOnTheTableau) {
    std::mt19937 engine(13);
    const std::size_t n = 4;
    for (int trial = 0; trial < 30; ++trial) {
        Circuit c(n);
        for (int step = 0; step < 25; ++step) {
            const std::size_t a = engine() % n;
            const std::size_t b = (a + 1 + engine() % (n - 1)) % n;
            switch (engine() % 6) {
                case 0:
                    c.sx(a);
                    break;
                case 1:
                    c.sxdg(a);
                    break;
                case 2:
                    c.id(a);
                    break;
                case 3:
                    c.s(a);
                    break;
                case 4:
                    c.cx(a, b);
                    break;
                default:
                    c.h(a);
                    break;
            }
        }
        ASSERT_TRUE(vorn::is_clifford(c));
        const State psi = vorn::run(c);
        const auto tableau = vorn::simulate(c, vorn::Method::Stabilizer);
        for (int p = 0; p < 10; ++p) {
            std::string pauli;
            for (std::size_t q = 0; q < n; ++q) pauli += "IXYZ"[engine() % 4];
            EXPECT_NEAR(tableau->expval(pauli), vorn::expval(psi, pauli), 1e-12) << pauli;
        }
    }
}

// The fused runner (groups up to the widest kind) and the stepper (one kernel per record) agree on
// random circuits over every unitary kind.
TEST(GateCatalog, FusedRunMatchesGateByGate) {
    std::mt19937 engine(14);
    const std::vector<const GateInfo*> kinds = unitary_kinds();
    const std::size_t n = 6;
    for (int trial = 0; trial < 20; ++trial) {
        Circuit c(n);
        for (int step = 0; step < 40; ++step) {
            const GateInfo& info = *kinds[engine() % kinds.size()];
            std::vector<std::size_t> order(n);
            for (std::size_t q = 0; q < n; ++q) order[q] = q;
            // Often on the qubits of the previous gate, so that groups form.
            if (engine() % 2 == 0) std::shuffle(order.begin(), order.end(), engine);
            order.resize(info.n_qubits);
            c.add(random_record(info, order, engine));
        }
        vorn::Stepper stepper(c);
        while (stepper.step()) {
        }
        const State fused = vorn::run(c);
        for (std::size_t i = 0; i < fused.amplitudes.size(); ++i)
            EXPECT_LT(std::abs(fused.amplitudes[i] - stepper.state().amplitudes[i]), 1e-12);
    }
}

}  // namespace

namespace {

using vorn::internal::TableauOp;
using vorn::internal::TableauStep;
using Dense = std::vector<Amplitude>;

using vorn::test_support::adjoint;
using vorn::test_support::product;

// The textbook matrix of one tableau step on k qubits, built column by column: the image of each
// basis state (bit m of a state is the record's m-th qubit).
Dense step_matrix(const TableauStep& step, std::size_t k) {
    const std::size_t dim = std::size_t{1} << k;
    const Amplitude i{0.0, 1.0};
    const double r = 1.0 / std::sqrt(2.0);
    Dense m(dim * dim);
    for (std::size_t col = 0; col < dim; ++col) {
        const bool a = (col >> step.a) & 1;
        const bool b = (col >> step.b) & 1;
        const std::size_t flip_a = col ^ (std::size_t{1} << step.a);
        const std::size_t flip_b = col ^ (std::size_t{1} << step.b);
        switch (step.op) {
            case TableauOp::h:
                m[col * dim + col] += a ? -r : r;
                m[flip_a * dim + col] += r;
                break;
            case TableauOp::s:
                m[col * dim + col] = a ? i : 1.0;
                break;
            case TableauOp::sdg:
                m[col * dim + col] = a ? -i : 1.0;
                break;
            case TableauOp::x:
                m[flip_a * dim + col] = 1.0;
                break;
            case TableauOp::y:
                m[flip_a * dim + col] = a ? -i : i;
                break;
            case TableauOp::z:
                m[col * dim + col] = a ? -1.0 : 1.0;
                break;
            case TableauOp::cx:
                m[(a ? flip_b : col) * dim + col] = 1.0;
                break;
            case TableauOp::cy:
                m[(a ? flip_b : col) * dim + col] = a ? (b ? -i : i) : 1.0;
                break;
            case TableauOp::cz:
                m[col * dim + col] = a && b ? -1.0 : 1.0;
                break;
            case TableauOp::swap:
                m[(a == b ? col : flip_a ^ (std::size_t{1} << step.b)) * dim + col] = 1.0;
                break;
        }
    }
    return m;
}

// X (or Z) on the record's m-th qubit.
Dense pauli(bool x, std::size_t m, std::size_t k) {
    const std::size_t dim = std::size_t{1} << k;
    Dense p(dim * dim);
    for (std::size_t col = 0; col < dim; ++col) {
        if (x) {
            p[(col ^ (std::size_t{1} << m)) * dim + col] = 1.0;
        } else {
            p[col * dim + col] = ((col >> m) & 1) ? -1.0 : 1.0;
        }
    }
    return p;
}

// A Clifford kind is known by what it does to Paulis: its matrix and its row's tableau steps (the
// steps' textbook matrices multiplied in order) must conjugate every X and Z alike. The tableau
// keeps no global phase, so this is all the steps owe the matrix.
TEST(GateCatalog, TableauActionConjugatesPaulisAsTheMatrixDoes) {
    std::size_t checked = 0;
    for (const GateInfo* info : unitary_kinds()) {
        if (!info->clifford) continue;
        ++checked;
        const std::size_t k = info->n_qubits;
        const std::size_t dim = std::size_t{1} << k;
        Gate gate;
        gate.kind = info->kind;
        gate.params.assign(info->n_angles, 0.3);
        const Dense u = vorn::internal::catalog_matrix(gate);
        Dense v(dim * dim);
        for (std::size_t d = 0; d < dim; ++d) v[d * dim + d] = 1.0;
        for (const TableauStep& step : info->tableau) v = product(step_matrix(step, k), v, dim);
        for (std::size_t m = 0; m < k; ++m) {
            for (const bool x : {true, false}) {
                const Dense p = pauli(x, m, k);
                const Dense want = product(product(u, p, dim), adjoint(u, dim), dim);
                const Dense got = product(product(v, p, dim), adjoint(v, dim), dim);
                for (std::size_t e = 0; e < dim * dim; ++e)
                    EXPECT_LT(std::abs(want[e] - got[e]), 1e-12)
                        << info->name << (x ? " X" : " Z") << " on qubit " << m << " entry " << e;
            }
        }
    }
    EXPECT_GE(checked, 13u);
}

// Every Clifford kind of the catalog, on the tableau, gives the state vector's expectation values.
TEST(GateCatalog, EveryCliffordKindRunsOnTheTableau) {
    std::mt19937 engine(15);
    std::vector<const GateInfo*> kinds;
    for (const GateInfo* info : unitary_kinds())
        if (info->clifford) kinds.push_back(info);
    const std::size_t n = 3;
    for (const GateInfo* info : kinds) {
        for (int trial = 0; trial < 4; ++trial) {
            Circuit c(n);
            for (int step = 0; step < 12; ++step) {
                // Each use of the kind under test between layers of h and s, which spread the
                // state so that a wrong sign or axis shows.
                std::vector<std::size_t> order = {0, 1, 2};
                std::shuffle(order.begin(), order.end(), engine);
                c.h(order[0]);
                c.s(order[1]);
                order.resize(info->n_qubits);
                c.add(random_record(*info, order, engine));
            }
            const State psi = vorn::run(c);
            const auto tableau = vorn::simulate(c, vorn::Method::Stabilizer);
            for (const char* pauli_text : {"ZII", "IXI", "IIY", "XYZ", "ZZX", "YXI"}) {
                EXPECT_NEAR(tableau->expval(pauli_text), vorn::expval(psi, pauli_text), 1e-12)
                    << info->name << " " << pauli_text;
            }
        }
    }
}

}  // namespace
