// Wide fusion against the exact rule, the diagonal and wide matrix kernels against plain products,
// and the planner's passes on the circuits it is built for.
#include "statevector/wide_fusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "statevector/gate_matrix.h"
#include "statevector/kernels.h"
#include "statevector/product_start.h"
#include "statevector/program.h"
#include "statevector/wide_loops.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace vorn {
namespace {

using Amp = std::complex<double>;
using Amps = std::vector<Amp>;

class ThreadCountGuard {
public:
    ~ThreadCountGuard() {
        set_num_threads(1);
        internal::limit_wide_loops(~std::size_t{0});
    }
};

double max_distance(const Amps& a, const Amps& b) {
    EXPECT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

bool same_bits(const Amps& a, const Amps& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(a[i].real()) != std::bit_cast<std::uint64_t>(b[i].real()) ||
            std::bit_cast<std::uint64_t>(a[i].imag()) != std::bit_cast<std::uint64_t>(b[i].imag()))
            return false;
    }
    return true;
}

using test_support::random_state;

std::vector<std::size_t> distinct_qubits(std::size_t count, std::size_t n, std::mt19937& rng) {
    std::vector<std::size_t> all(n);
    for (std::size_t q = 0; q < n; ++q) all[q] = q;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

// Any unitary kind on random qubits with random angles; now and then a measurement, a barrier, a
// probe or a block of a few such gates on a random subset of qubits.
void add_random_records(Circuit& circuit, std::size_t count, std::mt19937& rng, bool blocks) {
    const std::size_t n = circuit.n_qubits();
    std::uniform_int_distribution<std::uint32_t> kind(0, internal::unitary_kind_count - 1);
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    std::uniform_int_distribution<int> other(0, 39);
    for (std::size_t g = 0; g < count; ++g) {
        switch (other(rng)) {
            case 0:
                circuit.measure(distinct_qubits(1, n, rng)[0], 0);
                continue;
            case 1:
                circuit.barrier("b");
                continue;
            case 2:
                circuit.probe("");
                continue;
            case 3:
                if (blocks && n >= 3) {
                    Circuit sub(3, "sub");
                    add_random_records(sub, 6, rng, false);
                    circuit.append(sub, distinct_qubits(3, n, rng), "sub");
                    continue;
                }
                break;
            default:
                break;
        }
        Gate gate;
        gate.kind = static_cast<GateKind>(kind(rng));
        const internal::GateShape shape = internal::gate_shape(gate.kind);
        if (shape.n_qubits > n) continue;
        gate.qubits = distinct_qubits(shape.n_qubits, n, rng);
        for (std::size_t a = 0; a < shape.n_angles; ++a) gate.params.push_back(angle(rng));
        circuit.add(gate);
    }
}

// A random u on every qubit, then a brick layer of cx, repeated: the circuit wide fusion is for.
Circuit brick_circuit(std::size_t n, std::size_t depth, std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
    Circuit circuit(n, "brick");
    for (std::size_t layer = 0; layer < depth; ++layer) {
        for (std::size_t q = 0; q < n; ++q) circuit.u(q, angle(rng), angle(rng), angle(rng));
        for (std::size_t q = layer % 2; q + 1 < n; q += 2) circuit.cx(q, q + 1);
    }
    return circuit;
}

Circuit qft(std::size_t n) {
    Circuit circuit(n, "qft");
    for (std::size_t j = n; j-- > 0;) {
        circuit.h(j);
        for (std::size_t k = j; k-- > 0;)
            circuit.cp(k, j, std::numbers::pi / std::ldexp(1.0, static_cast<int>(j - k)));
    }
    return circuit;
}

State run_on(const Circuit& circuit, const State& start, Fusion fusion, std::size_t width = 0,
             ProbeList* probes = nullptr) {
    State state = start;
    std::vector<std::size_t> map(circuit.n_qubits());
    for (std::size_t q = 0; q < map.size(); ++q) map[q] = q;
    apply_circuit(state, circuit, map, probes, RunOptions{fusion, width});
    return state;
}

TEST(WideFusion, AgreesWithTheExactRuleOnRandomCircuits) {
    struct Case {
        std::uint32_t seed;
        std::size_t n;
        std::size_t gates;
    };
    const Case cases[] = {{1, 1, 30},  {2, 2, 40},   {3, 3, 60},   {4, 5, 120}, {5, 7, 200},
                          {6, 9, 300}, {7, 11, 400}, {8, 12, 600}, {9, 14, 300}};
    for (const Case& c : cases) {
        for (std::size_t width = 1; width <= 6; ++width) {
            std::mt19937 rng(c.seed);
            Circuit circuit(c.n, "random");
            add_random_records(circuit, c.gates, rng, true);
            const State start = random_state(c.n, rng);
            ProbeList exact_probes, wide_probes;
            const State exact = run_on(circuit, start, Fusion::Exact, 0, &exact_probes);
            const State wide = run_on(circuit, start, Fusion::Wide, width, &wide_probes);
            EXPECT_LT(max_distance(wide.amplitudes, exact.amplitudes), 1e-12)
                << "seed " << c.seed << ", " << c.n << " qubits, width " << width;
            ASSERT_EQ(wide_probes.size(), exact_probes.size());
            for (std::size_t p = 0; p < exact_probes.size(); ++p) {
                EXPECT_EQ(wide_probes[p].first, exact_probes[p].first);
                EXPECT_LT(max_distance(wide_probes[p].second.amplitudes, exact_probes[p].second.amplitudes),
                          1e-12);
            }
        }
    }
}

TEST(WideFusion, AgreesWithTheExactRuleOnDeepCircuits) {
    std::mt19937 rng(21);
    for (std::size_t n : {4, 10, 13}) {
        for (const Circuit& circuit : {brick_circuit(n, 20, rng), qft(n)}) {
            const State start = random_state(n, rng);
            EXPECT_LT(max_distance(run_on(circuit, start, Fusion::Wide).amplitudes,
                                   run_on(circuit, start, Fusion::Exact).amplitudes),
                      1e-12)
                << circuit.name() << " on " << n << " qubits";
        }
    }
}

// Large enough that every kernel splits its loop; 3 threads cut the loops off any power of two.
TEST(WideFusion, BitIdenticalOnEveryThreadCount) {
    ThreadCountGuard guard;
    std::mt19937 rng(5);
    const std::size_t n = 20;
    Circuit circuit = brick_circuit(n, 3, rng);
    for (std::size_t j = n; j-- > n - 4;) {
        circuit.h(j);
        for (std::size_t k = j; k-- > 0;) circuit.cp(k, j, 0.1 * static_cast<double>(k + 1));
    }
    add_random_records(circuit, 40, rng, true);
    const State start = random_state(n, rng);
    set_num_threads(1);
    const State one = run_on(circuit, start, Fusion::Wide);
    for (unsigned threads : {2u, 3u}) {
        set_num_threads(threads);
        EXPECT_TRUE(same_bits(run_on(circuit, start, Fusion::Wide).amplitudes, one.amplitudes))
            << threads << " threads";
    }
}

// The fan of cp gates between two h of a QFT spans every lower qubit, and is one pass however many
// qubits it ties together.
TEST(WideFusion, PlansTheQftFanAsOneDiagonalPass) {
    const std::size_t n = 20;
    const Circuit circuit = qft(n);
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    const internal::Program program = internal::lower(circuit, map, n);
    const std::vector<internal::WideStep> plan = internal::plan_wide(program, 5);
    std::size_t covered = 0;
    for (const internal::WideStep& step : plan) covered += step.instructions.size();
    EXPECT_EQ(covered, program.size());
    // Every group of five h's and the cp gates among them is one dense block; the rest of their cp
    // gates, one diagonal run.
    EXPECT_EQ(plan.size(), 2 * (n / 5) - 1);
    EXPECT_EQ(plan[1].kind, internal::WideStep::Kind::diagonal);
    EXPECT_EQ(plan[1].qubits.size(), n);
}

// Wide fusion reads whether a record is diagonal from the catalog, and for the rotations whose
// entries off the diagonal are multiples of sin(theta / 2) from whether theta / 2 is zero: it must
// say what the record's matrix says, for every unitary kind at any angle (zero of either sign, one
// whose half rounds to zero, tiny ones, multiples of pi).
TEST(WideFusion, DiagonalRecordsAreThoseWithDiagonalMatrices) {
    const double angles[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::denorm_min(),
                             1e-320,
                             1e-300,
                             std::numbers::pi,
                             -std::numbers::pi,
                             2 * std::numbers::pi,
                             4 * std::numbers::pi,
                             0.3,
                             -2.5,
                             1e10};
    std::size_t diagonal_somewhere = 0;
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const GateKind kind = static_cast<GateKind>(k);
        if (!internal::is_unitary(kind)) continue;
        const internal::GateInfo& info = *internal::gate_info(kind);
        std::vector<std::size_t> qubits(info.n_qubits);
        for (std::size_t q = 0; q < qubits.size(); ++q) qubits[q] = q;
        for (double angle : angles) {
            // The angle first and the others fixed, then the angle everywhere.
            for (bool everywhere : {false, true}) {
                std::vector<double> params(info.n_angles, 0.7);
                for (std::size_t a = 0; a < params.size(); ++a)
                    if (a == 0 || everywhere) params[a] = angle;
                const Gate gate = test_support::record(kind, qubits, params);
                const Amps matrix = internal::gate_matrix(gate);
                const std::size_t dim = std::size_t{1} << qubits.size();
                bool diagonal = true;
                for (std::size_t row = 0; row < dim; ++row)
                    for (std::size_t col = 0; col < dim; ++col)
                        if (row != col && matrix[row * dim + col] != Amp(0.0, 0.0)) diagonal = false;
                EXPECT_EQ(internal::has_diagonal_matrix(gate), diagonal) << info.name << "(" << angle << ")";
                if (diagonal && !info.diagonal) ++diagonal_somewhere;
            }
        }
    }
    EXPECT_GT(diagonal_somewhere, 0u);  // the rotations at angle 0 were met
}

// OpenQASM's p(lambda) and u1(lambda) are read as u(0, 0, lambda): a QFT whose phases are written
// that way (each cp as an rzz between two such phases, up to a global phase) still plans its fans
// as diagonal runs.
TEST(WideFusion, PhaseGatesWrittenAsUJoinDiagonalRuns) {
    const std::size_t n = 12;
    for (bool as_u : {false, true}) {
        Circuit circuit(n, "qft");
        for (std::size_t j = n; j-- > 0;) {
            circuit.h(j);
            for (std::size_t k = j; k-- > 0;) {
                const double lambda = std::numbers::pi / std::ldexp(1.0, static_cast<int>(j - k));
                if (as_u) {
                    circuit.u(k, 0.0, 0.0, lambda / 2);
                    circuit.rzz(k, j, -lambda / 2);
                    circuit.u(j, 0.0, 0.0, lambda / 2);
                } else {
                    circuit.cp(k, j, lambda);
                }
            }
        }
        std::vector<std::size_t> map(n);
        for (std::size_t q = 0; q < n; ++q) map[q] = q;
        const internal::Program program = internal::lower(circuit, map, n);
        const std::vector<internal::WideStep> plan = internal::plan_in_program_order(program, 4);
        std::size_t widest_run = 0;
        for (const internal::WideStep& step : plan) {
            if (step.kind == internal::WideStep::Kind::diagonal)
                widest_run = std::max(widest_run, step.qubits.size());
        }
        EXPECT_EQ(widest_run, n) << (as_u ? "phases as u" : "cp");
        EXPECT_LT(max_distance(run_on(circuit, zero_state(n), Fusion::Wide).amplitudes,
                               run_on(circuit, zero_state(n), Fusion::Exact).amplitudes),
                  1e-12);
    }
}

// Each planner on its own, whichever plan_wide would pick: every gate is planned once, no dense
// block is wider than asked, and the state agrees with the exact rule.
TEST(WideFusion, BothPlannersAgreeWithTheExactRule) {
    using Planner = std::vector<internal::WideStep> (*)(const internal::Program&, std::size_t);
    const Planner planners[] = {internal::plan_in_program_order, internal::plan_by_closure};
    for (std::uint32_t seed : {11u, 12u, 13u}) {
        for (std::size_t n : {3, 8, 12}) {
            std::mt19937 rng(seed);
            Circuit circuit = brick_circuit(n, 4, rng);
            add_random_records(circuit, 30 * n, rng, true);
            const State start = random_state(n, rng);
            std::vector<std::size_t> map(n);
            for (std::size_t q = 0; q < n; ++q) map[q] = q;
            const internal::Program program = internal::lower(circuit, map, n);
            const State exact = run_on(circuit, start, Fusion::Exact);
            for (std::size_t width : {1, 4, 6}) {
                for (Planner planner : planners) {
                    const std::vector<internal::WideStep> plan = planner(program, width);
                    std::vector<std::size_t> planned;
                    for (const internal::WideStep& step : plan) {
                        planned.insert(planned.end(), step.instructions.begin(), step.instructions.end());
                        if (step.kind == internal::WideStep::Kind::dense) {
                            EXPECT_LE(step.qubits.size(), width);
                        }
                    }
                    std::sort(planned.begin(), planned.end());
                    std::vector<std::size_t> expected;
                    for (std::size_t i = 0; i < program.size(); ++i) {
                        const internal::Instruction& instruction = program[i];
                        if ((instruction.op == internal::Instruction::Op::gate &&
                             !instruction.qubits.empty()) ||
                            instruction.op == internal::Instruction::Op::probe)
                            expected.push_back(i);
                    }
                    EXPECT_EQ(planned, expected)
                        << "seed " << seed << ", " << n << " qubits, width " << width;
                    State state = start;
                    internal::run_plan(state, program, plan, nullptr);
                    EXPECT_LT(max_distance(state.amplitudes, exact.amplitudes), 1e-12)
                        << "seed " << seed << ", " << n << " qubits, width " << width;
                }
            }
        }
    }
}

// On a brick of cx a 4-qubit block holds at most four of them (a diamond: one cx, the two beside
// it in the next layer, one in the layer after), so the best plan has about (n/4)(depth/2)
// blocks; the graph planner comes close, where program order needs nearly twice as many.
TEST(WideFusion, PlansTheBrickInDiamonds) {
    std::mt19937 rng(3);
    const std::size_t n = 16, depth = 20;
    const Circuit circuit = brick_circuit(n, depth, rng);
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    const internal::Program program = internal::lower(circuit, map, n);
    const std::vector<internal::WideStep> plan = internal::plan_wide(program, 4);
    EXPECT_LE(plan.size(), (n / 4) * (depth / 2) + n / 4);
    EXPECT_GT(internal::plan_in_program_order(program, 4).size(), plan.size() * 3 / 2);
}

TEST(WideFusion, ProbesAndMeasurementsStayWhereTheyStand) {
    Circuit circuit(2, "fenced");
    circuit.h(0);
    circuit.probe("after h");
    circuit.h(0);
    circuit.measure(0, 0);
    circuit.x(1);
    ProbeList probes;
    const State state = run_on(circuit, zero_state(2), Fusion::Wide, 0, &probes);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].first, "after h");
    EXPECT_NEAR(probes[0].second.amplitudes[1].real(), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(state.amplitudes[2].real(), 1.0, 1e-15);
}

TEST(WideFusion, RefusesBlocksWiderThanSixQubits) {
    Circuit circuit(1, "c");
    circuit.h(0);
    State state = zero_state(1);
    try {
        apply_circuit(state, circuit, {0}, nullptr, RunOptions{Fusion::Wide, 7});
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "vorn: wide fusion takes blocks of 1 to 6 qubits, got 7");
    }
    EXPECT_EQ(state.amplitudes[0], Amp(1.0, 0.0));
}

TEST(WideFusion, RunAndSimulateTakeTheOptions) {
    Circuit circuit(2, "bell");
    circuit.h(0);
    circuit.cx(0, 1);
    circuit.t(1);
    circuit.measure_all();
    const RunOptions wide{Fusion::Wide, 0};
    EXPECT_LT(max_distance(run(circuit, wide).amplitudes, run(circuit).amplitudes), 1e-15);
    std::mt19937 engine(3);
    const std::vector<int> shot = simulate(circuit, Method::Auto, wide)->sample(engine);
    EXPECT_EQ(shot[0], shot[1]);
}

// The plain sum of products in ascending column order, from 0, as apply_matrix is defined.
Amps reference_matrix(Amps amp, const std::vector<std::size_t>& qubits, const Amps& matrix) {
    const std::size_t dim = std::size_t{1} << qubits.size();
    std::size_t mask = 0;
    for (std::size_t q : qubits) mask |= std::size_t{1} << q;
    Amps in(dim);
    for (std::size_t base = 0; base < amp.size(); ++base) {
        if (base & mask) continue;
        auto at = [&](std::size_t l) {
            std::size_t i = base;
            for (std::size_t m = 0; m < qubits.size(); ++m)
                if ((l >> m) & 1) i |= std::size_t{1} << qubits[m];
            return i;
        };
        for (std::size_t l = 0; l < dim; ++l) in[l] = amp[at(l)];
        for (std::size_t row = 0; row < dim; ++row) {
            double re = 0.0, im = 0.0;
            for (std::size_t col = 0; col < dim; ++col) {
                const Amp m = matrix[row * dim + col];
                re = re + (m.real() * in[col].real() + (-m.imag()) * in[col].imag());
                im = im + (m.real() * in[col].imag() + m.imag() * in[col].real());
            }
            amp[at(row)] = {re, im};
        }
    }
    return amp;
}

// Blocks of 4 to 6 qubits, on the lowest qubits (bases apart within a register) and anywhere else,
// with every register width this machine has and on 1 and 3 threads: apply_matrix keeps the plain
// product's bits; the fused-multiply-add form stays within rounding of it.
TEST(WideFusion, WideMatrixKernels) {
    ThreadCountGuard guard;
    std::mt19937 rng(8);
    std::normal_distribution<double> normal;
    const std::size_t n = 15;
    for (std::size_t widest : {4, 2, 0}) {
        internal::limit_wide_loops(widest);
        for (unsigned threads : {1u, 3u}) {
            set_num_threads(threads);
            std::vector<std::vector<std::size_t>> placements = {
                {0, 1, 2, 3}, {1, 0, 3, 2, 4}, {3, 0, 5, 1, 2, 4}};
            for (std::size_t k = 4; k <= 6; ++k) placements.push_back(distinct_qubits(k, n, rng));
            for (const std::vector<std::size_t>& qubits : placements) {
                const std::size_t dim = std::size_t{1} << qubits.size();
                Amps matrix(dim * dim);
                for (Amp& m : matrix) m = {normal(rng), normal(rng)};
                State state = random_state(n, rng);
                const Amps expected = reference_matrix(state.amplitudes, qubits, matrix);
                State fused = state;
                internal::apply_matrix(state, qubits, matrix);
                EXPECT_TRUE(same_bits(state.amplitudes, expected))
                    << qubits.size() << " qubits, width " << widest;
                internal::apply_matrix_fused(fused, qubits, matrix);
                EXPECT_LT(max_distance(fused.amplitudes, expected), 1e-12);
            }
        }
    }
}

// The fused form on every kind of placement: lowest qubit 2 (bases in runs of four), 3 and above
// (runs of eight or more), the top qubits, mixed orders, and qubit 0 or 1 without the other:
// within rounding of the plain product. A thread's range may end anywhere, so ranges cut off
// whole groups of bases (whose ends fill their lanes one by one) must give the same bits.
TEST(WideFusion, FusedKernelsOnEveryPlacement) {
    std::mt19937 rng(10);
    std::normal_distribution<double> normal;
    const std::size_t n = 14;
    const std::vector<std::vector<std::size_t>> placements = {
        {2, 3, 4, 5},     {3, 4, 5, 6},       {10, 11, 12, 13},    {13, 2, 7, 9},     {6, 3, 12, 4},
        {1, 2, 3, 4},     {0, 2, 3, 4},       {0, 5, 9, 13},       {9, 2, 11, 5, 13}, {4, 3, 2, 8, 7},
        {1, 5, 9, 10, 3}, {2, 3, 4, 5, 6, 7}, {13, 8, 3, 11, 5, 9}};
    const internal::WideLoops* wide = internal::wide_loops();
    for (const std::vector<std::size_t>& qubits : placements) {
        const std::string label =
            "block of " + std::to_string(qubits.size()) + " from qubit " + std::to_string(qubits[0]);
        const std::size_t dim = std::size_t{1} << qubits.size();
        Amps matrix(dim * dim);
        for (Amp& m : matrix) m = {normal(rng), normal(rng)};
        State state = random_state(n, rng);
        const Amps start = state.amplitudes;
        internal::apply_matrix_fused(state, qubits, matrix);
        EXPECT_LT(max_distance(state.amplitudes, reference_matrix(start, qubits, matrix)), 1e-12) << label;
        if (wide == nullptr) continue;
        std::vector<std::size_t> sorted = qubits, offset(dim, 0);
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t l = 0; l < dim; ++l)
            for (std::size_t m = 0; m < qubits.size(); ++m)
                if ((l >> m) & 1) offset[l] += std::size_t{1} << qubits[m];
        const std::size_t bases = start.size() / dim;
        Amps whole = start, pieces = start;
        wide->matrix_big(whole.data(), 0, bases, sorted.data(), sorted.size(), dim, offset.data(),
                         matrix.data(), true);
        const std::size_t cuts[] = {0, 1, 7, 13, bases / 2 + 3, bases - 2, bases};
        for (std::size_t c = 0; c + 1 < std::size(cuts); ++c) {
            wide->matrix_big(pieces.data(), cuts[c], cuts[c + 1] - cuts[c], sorted.data(), sorted.size(), dim,
                             offset.data(), matrix.data(), true);
        }
        EXPECT_TRUE(same_bits(whole, pieces)) << label;
    }
}

// write_product_state against the product written out: factors below and above the split, qubits
// in any order, qubits that no factor holds, and splits at either end.
TEST(WideFusion, ProductStateIsTheProductOfItsFactors) {
    ThreadCountGuard guard;
    std::mt19937 rng(30);
    std::normal_distribution<double> normal;
    struct Case {
        std::size_t n;
        std::size_t split;
        std::vector<std::vector<std::size_t>> qubits;
    };
    const Case cases[] = {{6, 3, {{0, 1, 2}, {3, 4, 5}}},
                          {9, 4, {{2, 0}, {5}, {8, 6, 7}}},
                          {10, 0, {{3, 9}, {1, 0}}},
                          {7, 7, {{6, 1, 3, 4}, {5}}}};
    for (const Case& c : cases) {
        std::vector<internal::ProductFactor> factors;
        std::size_t held = 0;
        for (const std::vector<std::size_t>& qubits : c.qubits) {
            internal::ProductFactor factor{qubits, {}};
            for (std::size_t l = 0; l < (std::size_t{1} << qubits.size()); ++l)
                factor.amplitudes.push_back({normal(rng), normal(rng)});
            for (std::size_t q : qubits) held |= std::size_t{1} << q;
            factors.push_back(factor);
        }
        Amps expected(std::size_t{1} << c.n);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            Amp product = 1.0;
            for (const internal::ProductFactor& factor : factors) {
                std::size_t l = 0;
                for (std::size_t m = 0; m < factor.qubits.size(); ++m)
                    l |= ((i >> factor.qubits[m]) & 1) << m;
                product *= factor.amplitudes[l];
            }
            expected[i] = (i & ~held) != 0 ? Amp(0.0) : product;
        }
        for (unsigned threads : {1u, 3u}) {
            set_num_threads(threads);
            State state = random_state(c.n, rng);
            internal::write_product_state(state, factors, c.split);
            EXPECT_LT(max_distance(state.amplitudes, expected), 1e-12) << c.n << " qubits, split " << c.split;
        }
    }
}

// run() starts from |0...0>, so wide fusion writes the blocks on qubits nothing touched before as
// one product state: on bricks, on random records (gates wider than the blocks, probes and
// measurements among the first steps, blocks across the middle qubit) and at every width, the
// result agrees with the exact rule, and it keeps its bits on every thread count.
TEST(WideFusion, RunFromTheZeroStateAgreesWithTheExactRule) {
    ThreadCountGuard guard;
    std::mt19937 rng(32);
    std::vector<Circuit> circuits;
    for (std::size_t n : {2, 8, 13}) circuits.push_back(brick_circuit(n, 5, rng));
    for (std::size_t n : {5, 11}) {
        Circuit circuit(n, "random");
        add_random_records(circuit, 12 * n, rng, true);
        circuits.push_back(circuit);
    }
    for (const Circuit& circuit : circuits) {
        const State exact = run(circuit);
        for (std::size_t width : {1, 3, 4, 6}) {
            EXPECT_LT(
                max_distance(run(circuit, RunOptions{Fusion::Wide, width}).amplitudes, exact.amplitudes),
                1e-12)
                << circuit.name() << " on " << circuit.n_qubits() << " qubits, width " << width;
        }
    }
    // Large enough that the product's pass splits between threads.
    const Circuit large = brick_circuit(20, 2, rng);
    set_num_threads(1);
    const State one = run(large, RunOptions{Fusion::Wide, 4});
    set_num_threads(3);
    EXPECT_TRUE(same_bits(run(large, RunOptions{Fusion::Wide, 4}).amplitudes, one.amplitudes));
}

// Runs of dense blocks go chunk by chunk, in chunks of the lowest qubits or of the top ones with the
// lowest few: the same bits as block by block on any thread count (3 threads cut the amplitudes off
// chunk edges); and in plans, with blocks moved ahead of steps on other qubits to make the runs,
// the state and the probes agree with the exact rule.
TEST(WideFusion, BlocksRunChunkByChunk) {
    ThreadCountGuard guard;
    std::mt19937 rng(40);
    std::normal_distribution<double> normal;
    std::vector<internal::DenseBlock> blocks;
    for (const std::vector<std::size_t>& qubits : {std::vector<std::size_t>{0, 1, 2, 3},
                                                   {5, 2, 4, 3},
                                                   {1, 2, 3, 4, 5},
                                                   {0, 5, 1, 3},
                                                   {4, 0, 2, 1, 3, 5}}) {
        const std::size_t dim = std::size_t{1} << qubits.size();
        internal::DenseBlock block{qubits, Amps(dim * dim)};
        for (Amp& m : block.matrix) m = {normal(rng) / 4, normal(rng) / 4};
        blocks.push_back(block);
    }
    for (const std::vector<std::size_t>& qubits :
         {std::vector<std::size_t>{14, 11, 12, 13}, {12, 0, 13, 1}, {2, 11, 0, 14, 1}}) {
        const std::size_t dim = std::size_t{1} << qubits.size();
        internal::DenseBlock block{qubits, Amps(dim * dim)};
        for (Amp& m : block.matrix) m = {normal(rng) / 4, normal(rng) / 4};
        blocks.push_back(block);
    }
    const State start = random_state(15, rng);
    // Chunks of qubits 0-5 (adjacent in memory), and of qubits 0-2 with 11-14.
    const internal::ChunkShape shapes[] = {{6, 15}, {3, 11}};
    const std::size_t first_of_shape[] = {0, 5};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<internal::DenseBlock> run(blocks.begin() + first_of_shape[i],
                                                    i == 0 ? blocks.begin() + 5 : blocks.end());
        State sequential = start;
        for (const internal::DenseBlock& block : run)
            internal::apply_matrix_fused(sequential, block.qubits, block.matrix);
        for (unsigned threads : {1u, 3u}) {
            set_num_threads(threads);
            State chunked = start;
            internal::apply_matrices_fused_in_chunks(chunked, run, shapes[i]);
            EXPECT_TRUE(same_bits(chunked.amplitudes, sequential.amplitudes))
                << "shape " << i << ", " << threads << " threads";
        }
    }
    set_num_threads(1);
    // Chunks of 6 and 8 qubits: on 12 qubits the top 4 blocks fit the chunks of the top qubits.
    for (const auto& [n, chunk] : {std::pair<std::size_t, std::size_t>{9, 6}, {12, 8}}) {
        std::vector<Circuit> circuits = {brick_circuit(n, 8, rng)};
        circuits.push_back(brick_circuit(n, 4, rng));
        add_random_records(circuits.back(), 10 * n, rng, true);
        for (const Circuit& circuit : circuits) {
            std::vector<std::size_t> map(n);
            for (std::size_t q = 0; q < n; ++q) map[q] = q;
            const internal::Program program = internal::lower(circuit, map, n);
            const State begin = random_state(n, rng);
            ProbeList exact_probes, chunked_probes;
            const State exact = run_on(circuit, begin, Fusion::Exact, 0, &exact_probes);
            State state = begin;
            internal::run_plan(state, program, internal::plan_wide(program, 4), &chunked_probes, false,
                               chunk);
            EXPECT_LT(max_distance(state.amplitudes, exact.amplitudes), 1e-12) << n << " qubits";
            ASSERT_EQ(chunked_probes.size(), exact_probes.size());
            for (std::size_t p = 0; p < exact_probes.size(); ++p) {
                EXPECT_EQ(chunked_probes[p].first, exact_probes[p].first);
                EXPECT_LT(
                    max_distance(chunked_probes[p].second.amplitudes, exact_probes[p].second.amplitudes),
                    1e-12);
            }
        }
    }
}

// Runs of blocks gather blocks from anywhere in the plan, but none across a measurement or a
// barrier. On 12 qubits with chunks of 8, a block on qubits 0-3 and one on 4-7 share a run; one on
// 8-11 fits only the other shape. Placed between them, it costs a trip of its own; with a fence
// after it, the last block may no longer join the first's run.
TEST(WideFusion, RunsOfBlocksDoNotCrossMeasurementsOrBarriers) {
    auto block = [](Circuit& c, std::size_t q) {
        for (std::size_t i = 0; i < 4; ++i) c.h(q + i);
        c.cx(q, q + 1);
        c.cx(q + 2, q + 3);
        c.cx(q + 1, q + 2);
    };
    const std::size_t n = 12;
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    struct Case {
        const char* fence;
        std::size_t trips;
    };
    for (const Case& c : {Case{"none", 2}, Case{"barrier", 3}, Case{"measure", 3}}) {
        Circuit circuit(n, c.fence);
        block(circuit, 0);
        block(circuit, 8);
        if (std::string(c.fence) == "barrier") circuit.barrier({9}, "");
        if (std::string(c.fence) == "measure") circuit.measure(9, 0);
        block(circuit, 4);
        const internal::Program program = internal::lower(circuit, map, n);
        for (bool by_closure : {false, true}) {
            const std::vector<internal::WideStep> plan = by_closure
                                                             ? internal::plan_by_closure(program, 4)
                                                             : internal::plan_in_program_order(program, 4);
            EXPECT_EQ(internal::memory_trips(plan, n, 8), c.trips)
                << c.fence << (by_closure ? ", gate graph" : ", program order");
        }
    }
}

// Wide fusion on the calling thread alone gives the pool's bits: random records, a QFT fan and
// bricks, from a random state, from |0...0> (the product start) and with runs of blocks chunk by
// chunk, on 3 threads that split every loop.
TEST(WideFusion, InlineLoopsGiveThePoolsBits) {
    ThreadCountGuard guard;
    set_num_threads(3);
    std::mt19937 rng(44);
    const std::size_t n = 17;
    Circuit circuit = brick_circuit(n, 3, rng);
    for (std::size_t j = n; j-- > n - 3;) {
        circuit.h(j);
        for (std::size_t k = j; k-- > 0;) circuit.cp(k, j, 0.1 * static_cast<double>(k + 1));
    }
    add_random_records(circuit, 60, rng, true);
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    const internal::Program program = internal::lower(circuit, map, n);
    const State random_start = random_state(n, rng);
    const internal::LoopPolicy pool = internal::LoopPolicy::pool(),
                               alone = internal::LoopPolicy::inline_loop();
    for (bool from_zero : {false, true}) {
        const State start = from_zero ? zero_state(n) : random_start;
        for (std::size_t width : {3, 4, 6}) {
            State pooled = start, inline_state = start;
            ProbeList pooled_probes, inline_probes;
            internal::run_wide(pooled, program, &pooled_probes, {Fusion::Wide, width}, from_zero, pool);
            internal::run_wide(inline_state, program, &inline_probes, {Fusion::Wide, width}, from_zero,
                               alone);
            EXPECT_TRUE(same_bits(inline_state.amplitudes, pooled.amplitudes))
                << "width " << width << (from_zero ? ", from |0>" : "");
            ASSERT_EQ(inline_probes.size(), pooled_probes.size());
            for (std::size_t p = 0; p < pooled_probes.size(); ++p)
                EXPECT_TRUE(
                    same_bits(inline_probes[p].second.amplitudes, pooled_probes[p].second.amplitudes));
        }
        const std::vector<internal::WideStep> plan = internal::plan_wide(program, 4);
        State pooled = start, inline_state = start;
        internal::run_plan(pooled, program, plan, nullptr, from_zero, 8, pool);
        internal::run_plan(inline_state, program, plan, nullptr, from_zero, 8, alone);
        EXPECT_TRUE(same_bits(inline_state.amplitudes, pooled.amplitudes)) << "chunks of 8 qubits";
    }
}

// Runs whose gates tie many high qubits to low ones take several passes; all give the product of
// the gates' diagonals.
TEST(WideFusion, DiagonalRunsOnAnyQubits) {
    ThreadCountGuard guard;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (std::size_t n : {1, 3, 9, 16}) {
        for (std::size_t terms : {1, 5, 40}) {
            std::vector<internal::DiagonalTerm> run;
            for (std::size_t t = 0; t < terms; ++t) {
                const std::size_t m = std::min<std::size_t>(n, 1 + t % 3);
                internal::DiagonalTerm term{distinct_qubits(m, n, rng), {}};
                for (std::size_t l = 0; l < (std::size_t{1} << m); ++l)
                    term.diagonal.push_back(std::polar(1.0, angle(rng)));
                run.push_back(term);
            }
            const State start = random_state(n, rng);
            Amps expected = start.amplitudes;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                for (const internal::DiagonalTerm& term : run) {
                    std::size_t l = 0;
                    for (std::size_t m = 0; m < term.qubits.size(); ++m)
                        l |= ((i >> term.qubits[m]) & 1) << m;
                    expected[i] *= term.diagonal[l];
                }
            }
            for (unsigned threads : {1u, 3u}) {
                set_num_threads(threads);
                State state = start;
                internal::apply_diagonal(state, run);
                EXPECT_LT(max_distance(state.amplitudes, expected), 1e-13)
                    << n << " qubits, " << terms << " terms";
            }
        }
    }
}

}  // namespace
}  // namespace vorn
