#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "test_support.h"
#include "vorn/parameterized.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

using test_support::expect_error;

bool same_bits(const State& a, const State& b) {
    return a.amplitudes.size() == b.amplitudes.size() &&
           std::memcmp(a.amplitudes.data(), b.amplitudes.data(), a.amplitudes.size() * sizeof(a.amplitudes[0])) == 0;
}

// A random ansatz over every kind with angles: each angle a parameter, a shared one, an affine
// expression of two, or a number; some layers inside a block placed twice.
struct Ansatz {
    Circuit circuit;
    std::size_t n_parameters;
};

Ansatz random_ansatz(std::size_t n, std::size_t layers, std::mt19937& rng) {
    const ParameterVector p("p", 6);
    std::uniform_int_distribution<std::size_t> pick_param(0, p.size() - 1);
    std::uniform_int_distribution<int> pick_form(0, 3);
    std::uniform_real_distribution<double> number(-2.0, 2.0);
    const auto angle = [&]() -> AngleExpr {
        switch (pick_form(rng)) {
            case 0:
                return AngleExpr(p[pick_param(rng)]);
            case 1:
                return 2.0 * AngleExpr(p[pick_param(rng)]) - 0.5;
            case 2:
                return AngleExpr(p[pick_param(rng)]) / 3.0 + 0.75 * AngleExpr(p[pick_param(rng)]);
            default:
                return AngleExpr(number(rng));
        }
    };
    std::vector<GateKind> kinds;
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        if (row.type == internal::RecordType::gate && row.n_angles > 0) kinds.push_back(row.kind);
    }
    std::uniform_int_distribution<std::size_t> pick_kind(0, kinds.size() - 1);
    const auto layer = [&](Circuit& c) {
        std::vector<std::size_t> qubits(c.n_qubits());
        for (std::size_t q = 0; q < qubits.size(); ++q) qubits[q] = q;
        for (std::size_t g = 0; g < 2 * c.n_qubits(); ++g) {
            const internal::GateInfo& row = *internal::gate_info(kinds[pick_kind(rng)]);
            std::shuffle(qubits.begin(), qubits.end(), rng);
            Gate gate;
            gate.kind = row.kind;
            gate.qubits.assign(qubits.begin(), qubits.begin() + static_cast<std::ptrdiff_t>(row.n_qubits));
            bool symbolic = false;
            for (std::size_t a = 0; a < row.n_angles; ++a) {
                gate.angle_exprs.push_back(angle());
                gate.params.push_back(gate.angle_exprs.back().constant);
                symbolic = symbolic || !gate.angle_exprs.back().is_constant();
            }
            if (!symbolic) gate.angle_exprs.clear();
            c.add(std::move(gate));
            c.cx(qubits[0], qubits[1]);
        }
    };
    Circuit block(n);
    layer(block);
    Circuit circuit(n);
    for (std::size_t l = 0; l < layers; ++l) {
        layer(circuit);
        if (l % 2 == 0) circuit.append(block, [&] {
            std::vector<std::size_t> all(n);
            for (std::size_t q = 0; q < n; ++q) all[q] = q;
            return all;
        }(), "block");
    }
    return {circuit, circuit.parameters().size()};
}

std::vector<double> random_values(std::size_t count, std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    std::vector<double> values(count);
    for (double& v : values) v = angle(rng);
    return values;
}

const Hamiltonian& hamiltonian() {
    static const Hamiltonian h = {{0.5, "ZZIZ"}, {-0.3, "XIYI"}, {0.8, "IYZX"}, {0.25, "ZIII"}};
    return h;
}

// A compiled run at given values is the bound circuit's run, to the last bit, in both fusion modes.
TEST(CompiledCircuit, RunsAreTheBoundCircuitsBitForBit) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 6; ++trial) {
        const Ansatz ansatz = random_ansatz(4, 3, rng);
        for (const Fusion fusion : {Fusion::Exact, Fusion::Wide}) {
            RunOptions options;
            options.fusion = fusion;
            const CompiledCircuit compiled(ansatz.circuit, options);
            for (int setting = 0; setting < 3; ++setting) {
                const std::vector<double> values = random_values(ansatz.n_parameters, rng);
                const Circuit bound = ansatz.circuit.assign(values);
                EXPECT_TRUE(same_bits(compiled.run(values), run(bound, options))) << trial;
                const double expected = expval(run(bound, options), hamiltonian());
                EXPECT_EQ(compiled.expval(hamiltonian(), values), expected);
            }
        }
    }
}

// Wide fusion plans once with every slot taken as a non-zero angle; a rotation bound to exactly zero
// is diagonal, and the bound circuit's plan would differ: the run plans again and stays identical.
TEST(CompiledCircuit, WideFusionAtAZeroRotationStillMatches) {
    const Parameter a("a"), b("b");
    Circuit circuit(3);
    circuit.rx(0, a);
    circuit.rzz(0, 1, b);
    circuit.ry(2, a);
    circuit.cx(2, 0);
    circuit.crx(1, 2, b);
    RunOptions wide;
    wide.fusion = Fusion::Wide;
    const CompiledCircuit compiled(circuit, wide);
    for (const std::vector<double>& values : {std::vector<double>{0.0, 0.4}, std::vector<double>{-0.0, 0.0}}) {
        EXPECT_TRUE(same_bits(compiled.run(values), run(circuit.assign(values), wide)));
    }
}

// A circuit compiled in single precision runs every setting in single precision: the state of the
// bound circuit's single-precision run to the last bit (every kind with angles, both fusions, and
// wide fusion's plan made again at a zero rotation), its expectation values summed in double from
// it, and its state counted at 8 bytes an amplitude.
TEST(CompiledCircuit, SinglePrecisionRunsAreTheBoundCircuitsSingleRuns) {
    const auto same_single_bits = [](const State& a, const State& b) {
        return a.precision == Precision::Single && b.precision == Precision::Single &&
               a.single_amplitudes.size() == b.single_amplitudes.size() &&
               std::memcmp(a.single_amplitudes.data(), b.single_amplitudes.data(),
                           a.single_amplitudes.size() * sizeof(a.single_amplitudes[0])) == 0;
    };
    std::mt19937 rng(11);
    for (int trial = 0; trial < 4; ++trial) {
        const Ansatz ansatz = random_ansatz(4, 3, rng);
        for (const Fusion fusion : {Fusion::Exact, Fusion::Wide}) {
            RunOptions options;
            options.fusion = fusion;
            options.precision = Precision::Single;
            const CompiledCircuit compiled(ansatz.circuit, options);
            EXPECT_EQ(compiled.state_bytes(), std::uint64_t{8} << 4);
            std::vector<double> zeros(ansatz.n_parameters, 0.0);
            for (const std::vector<double>& values : {random_values(ansatz.n_parameters, rng), zeros}) {
                const State expected = run(ansatz.circuit.assign(values), options);
                const State state = compiled.run(values);
                EXPECT_TRUE(same_single_bits(state, expected)) << trial;
                EXPECT_TRUE(state.amplitudes.empty());
                EXPECT_EQ(compiled.expval(hamiltonian(), values), expval(expected, hamiltonian()));
                EXPECT_EQ(compiled.simulate(values)->state()->precision, Precision::Single);
            }
        }
    }
    EXPECT_EQ(CompiledCircuit(Circuit(5)).state_bytes(), std::uint64_t{16} << 5);
}

TEST(CompiledCircuit, Refusals) {
    const Parameter a("a");
    Circuit dynamic(1);
    dynamic.rx(0, a);
    dynamic.reset(0);
    EXPECT_THROW(CompiledCircuit{dynamic}, std::invalid_argument);
    Circuit circuit(1);
    circuit.rx(0, a);
    const CompiledCircuit compiled(circuit);
    expect_error<std::invalid_argument>([&] { compiled.run({}); },
                                        "vorn: assign expects 1 values (one per parameter), got 0");
    // The adjoint pass holds double amplitudes: a single-precision circuit is refused, not read past
    // its (empty) double vector.
    RunOptions single;
    single.precision = Precision::Single;
    const CompiledCircuit single_compiled(circuit, single);
    expect_error<std::invalid_argument>([&] { single_compiled.gradient(Hamiltonian{{1.0, "Z"}}, {0.3}); },
                                        "gradient: the adjoint pass runs in double precision; compile the "
                                        "circuit with precision='double' (the default) to differentiate it");
    EXPECT_NO_THROW(single_compiled.shift_gradient(Hamiltonian{{1.0, "Z"}}, {0.3}));
}

// Every kind's matrix derivative, from the two shifted matrices, against a fourth-order central
// difference of the catalog matrix.
TEST(GradientRules, MatrixDerivativeOfEveryKindWithAngles) {
    const double angles[] = {0.7, -1.3, 2.1, 0.4};
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        if (row.type != internal::RecordType::gate || row.n_angles == 0) continue;
        const std::size_t dim = std::size_t{1} << row.n_qubits;
        for (std::size_t a = 0; a < row.n_angles; ++a) {
            std::vector<std::complex<double>> exact(dim * dim);
            internal::angle_derivative(row, angles, a, exact.data());
            const double h = 1e-3;
            const auto at = [&](double shift) {
                double shifted[4] = {angles[0], angles[1], angles[2], angles[3]};
                shifted[a] += shift;
                std::vector<std::complex<double>> m(dim * dim);
                row.matrix(row, shifted, m.data());
                return m;
            };
            const auto m2 = at(-2 * h), m1 = at(-h), p1 = at(h), p2 = at(2 * h);
            for (std::size_t i = 0; i < dim * dim; ++i) {
                const std::complex<double> difference = (m2[i] - 8.0 * m1[i] + 8.0 * p1[i] - p2[i]) / (12 * h);
                EXPECT_NEAR(std::abs(exact[i] - difference), 0.0, 1e-10) << row.name << " angle " << a;
            }
        }
    }
}

// The adjoint gradient against the parameter-shift rule (two- and four-term) and a fourth-order
// finite difference, on random ansaetze holding every kind with angles, shared parameters, affine
// expressions and blocks.
TEST(GradientRules, AdjointMatchesShiftRuleAndFiniteDifferences) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 4; ++trial) {
        const Ansatz ansatz = random_ansatz(4, 2, rng);
        const CompiledCircuit compiled(ansatz.circuit);
        const std::vector<double> values = random_values(ansatz.n_parameters, rng);
        const std::vector<double> adjoint = compiled.gradient(hamiltonian(), values);
        const std::vector<double> shifted = compiled.shift_gradient(hamiltonian(), values);
        ASSERT_EQ(adjoint.size(), ansatz.n_parameters);
        for (std::size_t p = 0; p < values.size(); ++p) {
            const double h = 5e-4;
            const auto at = [&](double shift) {
                std::vector<double> moved = values;
                moved[p] += shift;
                return compiled.expval(hamiltonian(), moved);
            };
            const double difference = (at(-2 * h) - 8 * at(-h) + 8 * at(h) - at(2 * h)) / (12 * h);
            EXPECT_NEAR(adjoint[p], shifted[p], 1e-10) << "trial " << trial << " parameter " << p;
            EXPECT_NEAR(adjoint[p], difference, 1e-10) << "trial " << trial << " parameter " << p;
        }
    }
}


// A state larger than one chunk of the backward pass, with gates that tie its lowest and highest
// qubits: the adjoint gradient still agrees with the shift rule, and is the same to the last bit on
// one thread and on several.
TEST(GradientRules, AdjointOnAStateOfManyChunksAnyThreadCount) {
    const std::size_t n = 17;
    const ParameterVector p("p", 8);
    Circuit circuit(n);
    for (std::size_t q = 0; q < n; ++q) circuit.h(q);
    circuit.ry(16, AngleExpr(p[0]));
    circuit.crx(0, 16, AngleExpr(p[1]));
    circuit.rzz(3, 12, AngleExpr(p[2]));
    circuit.cx(16, 1);
    circuit.u(9, 2.0 * AngleExpr(p[3]), AngleExpr(p[4]) - 0.3, AngleExpr(p[0]));
    circuit.rxx(15, 0, AngleExpr(p[5]));
    circuit.ccx(2, 14, 7);
    circuit.ry(7, AngleExpr(p[6]));
    circuit.cp(16, 11, AngleExpr(p[7]));
    circuit.rz(0, AngleExpr(p[2]));
    const Hamiltonian h = {{0.7, std::string(n - 1, 'I') + "Z"}, {-0.4, "X" + std::string(n - 1, 'I')},
                           {0.3, "Z" + std::string(n - 9, 'I') + "Y" + std::string(7, 'I')}};
    const CompiledCircuit compiled(circuit);
    const std::vector<double> values = {0.3, -1.1, 0.8, 2.2, -0.6, 1.4, -2.5, 0.9};
    const unsigned threads = num_threads();
    set_num_threads(1);
    const std::vector<double> one = compiled.gradient(h, values);
    set_num_threads(2);
    const std::vector<double> two = compiled.gradient(h, values);
    set_num_threads(threads);
    const std::vector<double> shifted = compiled.shift_gradient(h, values);
    ASSERT_EQ(one.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(one[k], two[k]) << k;
        EXPECT_NEAR(one[k], shifted[k], 1e-10) << k;
    }
}

}  // namespace
}  // namespace vorn
