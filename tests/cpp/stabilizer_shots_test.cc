// Dynamic Clifford circuits shot by shot on the inverse tableau: its measurements against a dense
// state vector replaying the same outcomes, against the tableau of whole-circuit runs on wide
// states, and whole dynamic circuits through simulate().
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "stabilizer/inverse_tableau.h"
#include "stabilizer/row_tableau.h"
#include "stabilizer/tableau.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::Method;
using vorn::internal::InverseTableau;

constexpr GateKind one_qubit_kinds[] = {GateKind::h, GateKind::x, GateKind::y,
                                        GateKind::z, GateKind::s, GateKind::sdg};
constexpr GateKind two_qubit_kinds[] = {GateKind::cx, GateKind::cy, GateKind::cz, GateKind::swap};

struct Op {
    enum { gate, measure } what;
    GateKind kind;
    std::size_t a, b;
};

// Gates on random qubits with a measurement at every third place or so.
std::vector<Op> random_program(std::size_t n, std::size_t length, std::mt19937& rng) {
    std::vector<Op> ops;
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t a = rng() % n;
        if (rng() % 3 == 0) {
            ops.push_back({Op::measure, GateKind::h, a, 0});
        } else if (n > 1 && rng() % 2 == 0) {
            std::size_t b = rng() % (n - 1);
            if (b >= a) ++b;
            ops.push_back({Op::gate, two_qubit_kinds[rng() % 4], a, b});
        } else {
            ops.push_back({Op::gate, one_qubit_kinds[rng() % 6], a, 0});
        }
    }
    return ops;
}

void apply(InverseTableau& t, const Op& op) {
    switch (op.kind) {
        case GateKind::h:
            t.h(op.a);
            break;
        case GateKind::x:
            t.x(op.a);
            break;
        case GateKind::y:
            t.y(op.a);
            break;
        case GateKind::z:
            t.z(op.a);
            break;
        case GateKind::s:
            t.s(op.a);
            break;
        case GateKind::sdg:
            t.sdg(op.a);
            break;
        case GateKind::cx:
            t.cx(op.a, op.b);
            break;
        case GateKind::cy:
            t.cy(op.a, op.b);
            break;
        case GateKind::cz:
            t.cz(op.a, op.b);
            break;
        case GateKind::swap:
            t.swap(op.a, op.b);
            break;
        default:
            FAIL();
    }
}

void apply(vorn::State& psi, const Op& op) {
    Gate gate;
    gate.kind = op.kind;
    const std::size_t qubits[2] = {op.a, op.b};
    vorn::apply_gate(psi, gate, qubits);
}

double probability_of_one(const vorn::State& psi, std::size_t q) {
    double p = 0.0;
    for (std::size_t i = 0; i < psi.amplitudes.size(); ++i)
        if ((i >> q) & 1u) p += std::norm(psi.amplitudes[i]);
    return p;
}

void collapse(vorn::State& psi, std::size_t q, int outcome, double probability) {
    for (std::size_t i = 0; i < psi.amplitudes.size(); ++i) {
        if (static_cast<int>((i >> q) & 1u) != outcome) {
            psi.amplitudes[i] = 0.0;
        } else {
            psi.amplitudes[i] /= std::sqrt(probability);
        }
    }
}

// Every outcome the tableau reads must be possible in the state vector, with probability 1/2 or 1
// (a Clifford state has no other), and the state vector then collapses onto it. A wrong sign makes
// a certain outcome impossible; a wrong collapse shows at a later measurement. Over many shots the
// random outcomes must come up both ways: a tableau that called a random outcome certain would not.
TEST(InverseTableau, MeasurementsReplayOnTheStateVector) {
    std::mt19937 rng(2026);
    for (std::size_t n = 1; n <= 6; ++n) {
        for (int program = 0; program < 40; ++program) {
            const std::vector<Op> ops = random_program(n, 120, rng);
            std::size_t random_seen = 0, ones = 0;
            for (std::uint32_t shot = 0; shot < 16; ++shot) {
                std::mt19937 engine(shot);
                InverseTableau t(n);
                vorn::State psi = vorn::zero_state(n);
                for (const Op& op : ops) {
                    if (op.what == Op::gate) {
                        apply(t, op);
                        apply(psi, op);
                        continue;
                    }
                    const double p1 = probability_of_one(psi, op.a);
                    const int outcome = t.measure(op.a, engine);
                    const double p = outcome == 1 ? p1 : 1.0 - p1;
                    ASSERT_TRUE(std::abs(p - 1.0) < 1e-9 || std::abs(p - 0.5) < 1e-9)
                        << "n=" << n << " program=" << program << " p=" << p;
                    if (std::abs(p - 0.5) < 1e-9) {
                        ++random_seen;
                        ones += static_cast<std::size_t>(outcome);
                    }
                    collapse(psi, op.a, outcome, p);
                }
            }
            if (random_seen >= 32) {
                EXPECT_GT(ones, 0u);
                EXPECT_LT(ones, random_seen);
            }
        }
    }
}

// The expectation value (+1, -1 or 0) in the inverse tableau's state of the Pauli string with the
// given X and Z bits and sign (both bits set meaning Y), worked out one qubit at a time from the
// rows: C^-1 Q C is the product of the X and Z images of Q's factors.
int expectation(const InverseTableau& t, const std::vector<std::uint8_t>& x,
                const std::vector<std::uint8_t>& z, bool sign) {
    const std::size_t n = t.n();
    std::vector<std::uint8_t> px(n, 0), pz(n, 0);
    unsigned phase = sign ? 2u : 0u;  // power of i
    auto multiply_row = [&](std::size_t row) {
        // (current) * (row), with g the power of i of each qubit's product.
        for (std::size_t q = 0; q < n; ++q) {
            const int x1 = px[q], z1 = pz[q], x2 = t.x_bit(row, q), z2 = t.z_bit(row, q);
            int g = 0;
            if (x1 && z1)
                g = z2 - x2;
            else if (x1)
                g = z2 * (2 * x2 - 1);
            else if (z1)
                g = x2 * (1 - 2 * z2);
            phase += static_cast<unsigned>(g + 4);
            px[q] ^= static_cast<std::uint8_t>(x2);
            pz[q] ^= static_cast<std::uint8_t>(z2);
        }
        phase += t.sign(row) ? 2u : 0u;
    };
    for (std::size_t q = 0; q < n; ++q) {
        if (x[q] && z[q]) phase += 1;  // Y = i X Z
        if (x[q]) multiply_row(q);
        if (z[q]) multiply_row(n + q);
    }
    for (std::size_t q = 0; q < n; ++q)
        if (px[q]) return 0;
    EXPECT_EQ(phase % 2, 0u);
    return phase % 4 == 0 ? 1 : -1;
}

// After the same gates, measuring qubits in the same order on the tableau of whole-circuit runs and
// on the inverse tableau, with equal engines, reads the same outcomes: both draw one engine output
// per random outcome, and whether an outcome is random is a property of the state. Sizes cross the
// 64-qubit word boundaries.
TEST(InverseTableau, AgreesWithTheWholeCircuitTableauOnWideStates) {
    std::mt19937 rng(7);
    for (const std::size_t n : {2u, 31u, 63u, 64u, 65u, 129u, 129u, 129u}) {
        vorn::internal::Tableau forward(n);
        InverseTableau inverse(n);
        for (std::size_t i = 0; i < 30 * n; ++i) {
            Op op = random_program(n, 1, rng)[0];
            if (op.what == Op::measure) continue;
            apply(inverse, op);
            switch (op.kind) {
                case GateKind::h:
                    forward.h(op.a);
                    break;
                case GateKind::x:
                    forward.x(op.a);
                    break;
                case GateKind::y:
                    forward.y(op.a);
                    break;
                case GateKind::z:
                    forward.z(op.a);
                    break;
                case GateKind::s:
                    forward.s(op.a);
                    break;
                case GateKind::sdg:
                    forward.sdg(op.a);
                    break;
                case GateKind::cx:
                    forward.cx(op.a, op.b);
                    break;
                case GateKind::cy:
                    forward.cy(op.a, op.b);
                    break;
                case GateKind::cz:
                    forward.cz(op.a, op.b);
                    break;
                case GateKind::swap:
                    forward.swap(op.a, op.b);
                    break;
                default:
                    FAIL();
            }
        }
        vorn::internal::RowTableau rows(forward);
        std::mt19937 engine_a(n), engine_b(n);
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const std::size_t q = rng() % n;
            ASSERT_EQ(vorn::internal::measure_qubit(rows, q, engine_a), inverse.measure(q, engine_b))
                << "n=" << n << " measurement " << i;
            // Every stabilizer of the whole-circuit tableau, with its sign, holds in the inverse
            // tableau's state (checked after the first measurements, whose collapses are the
            // widest).
            if (i > 2) continue;
            for (std::size_t g = n; g < 2 * n; ++g) {
                std::vector<std::uint8_t> x(n), z(n);
                for (std::size_t b = 0; b < n; ++b) {
                    x[b] = rows.x_bit(g, b);
                    z[b] = rows.z_bit(g, b);
                }
                ASSERT_EQ(expectation(inverse, x, z, rows.sign(g)), 1)
                    << "n=" << n << " stabilizer " << g - n;
            }
        }
    }
}

// ---- whole circuits ----

Circuit one_x() {
    Circuit x(1);
    x.x(0);
    return x;
}

std::vector<std::uint8_t> shots_of(const Circuit& c, Method method, std::size_t shots, std::uint32_t seed) {
    std::mt19937 engine(seed);
    return vorn::simulate(c, method)->sample_many(engine, shots);
}

TEST(StabilizerShots, CertainOutcomesAreExactAndAutoChoosesTheTableau) {
    Circuit c(1);
    c.x(0);
    c.measure(0, 0);
    c.x(0);
    c.measure(0, 1);
    c.set_measurements_collapse(true);
    EXPECT_EQ(vorn::chosen_method(c), Method::Stabilizer);
    const std::unique_ptr<vorn::Simulation> simulation = vorn::simulate(c, Method::Auto);
    EXPECT_EQ(simulation->name(), "stabilizer");
    const std::vector<std::uint8_t> table = shots_of(c, Method::Stabilizer, 50, 1);
    for (std::size_t k = 0; k < 50; ++k) {
        EXPECT_EQ(table[2 * k], 1);
        EXPECT_EQ(table[2 * k + 1], 0);
    }
    // A reset of |1> and a correction conditioned on the bit it read.
    Circuit r(2);
    r.x(0);
    r.measure(0, 0);
    r.reset(0);
    r.conditioned({0}, 1, one_x(), {1});
    r.measure(0, 1);
    r.measure(1, 2);
    EXPECT_EQ(vorn::simulate(r, Method::Auto)->name(), "stabilizer");
    std::mt19937 engine(3);
    EXPECT_EQ(vorn::simulate(r, Method::Stabilizer)->sample(engine), std::vector<int>({1, 0, 1}));
}

// A distance-151 repetition code (151 data qubits in a GHZ state, 150 ancillas): three bit flips,
// a syndrome round, corrections conditioned on the two syndrome bits each flip sets, then a second
// round on the reset ancillas. Syndromes are certain, the data's common value is a fair coin.
TEST(StabilizerShots, RepetitionCodeRoundOnThreeHundredQubits) {
    const std::size_t d = 151, n = 2 * d - 1;
    auto anc = [&](std::size_t i) { return d + i; };
    Circuit c(n);
    c.h(0);
    for (std::size_t q = 1; q < d; ++q) c.cx(q - 1, q);
    const std::size_t flipped[] = {5, 80, 149};
    for (const std::size_t q : flipped) c.x(q);
    auto round = [&](std::size_t first_clbit) {
        for (std::size_t i = 0; i + 1 < d; ++i) {
            c.cx(i, anc(i));
            c.cx(i + 1, anc(i));
            c.measure(anc(i), first_clbit + i);
            c.reset(anc(i));
        }
    };
    round(0);
    for (const std::size_t q : flipped) c.conditioned({q - 1, q}, 3, one_x(), {q});
    round(d - 1);
    for (std::size_t q = 0; q < d; ++q) c.measure(q, 2 * (d - 1) + q);
    ASSERT_EQ(vorn::chosen_method(c), Method::Stabilizer);

    const std::size_t shots = 40, width = c.n_clbits();
    const std::vector<std::uint8_t> table = shots_of(c, Method::Auto, shots, 17);
    std::size_t ones = 0;
    for (std::size_t k = 0; k < shots; ++k) {
        const std::uint8_t* row = table.data() + k * width;
        for (std::size_t i = 0; i + 1 < d; ++i) {
            const bool expected = i + 1 == 5 || i == 5 || i + 1 == 80 || i == 80 || i + 1 == 149 || i == 149;
            ASSERT_EQ(row[i], expected ? 1 : 0) << "first round, ancilla " << i;
            ASSERT_EQ(row[d - 1 + i], 0) << "second round, ancilla " << i;
        }
        for (std::size_t q = 1; q < d; ++q) ASSERT_EQ(row[2 * (d - 1) + q], row[2 * (d - 1)]);
        ones += row[2 * (d - 1)];
    }
    EXPECT_GT(ones, 5u);
    EXPECT_LT(ones, shots - 5);
}

// Shots depend on the seed alone: the same table at 1, 2 and 3 threads, and row k is the k-th of
// successive sample() calls.
TEST(StabilizerShots, ShotsDependOnTheSeedAloneNotOnTheThreadCount) {
    Circuit c(3);
    c.h(0);
    c.cx(0, 1);
    c.measure(1, 0);
    c.reset(1);
    c.h(1);
    c.conditioned({0}, 1, one_x(), {2});
    c.measure(1, 1);
    c.measure(2, 2);
    const unsigned before = vorn::num_threads();
    std::vector<std::vector<std::uint8_t>> tables;
    for (const unsigned threads : {1u, 2u, 3u}) {
        vorn::set_num_threads(threads);
        tables.push_back(shots_of(c, Method::Stabilizer, 3000, 99));
    }
    vorn::set_num_threads(before);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(tables[0], tables[2]);
    EXPECT_NE(tables[0], shots_of(c, Method::Stabilizer, 3000, 100));
    const std::unique_ptr<vorn::Simulation> simulation = vorn::simulate(c, Method::Stabilizer);
    std::mt19937 engine(99);
    for (std::size_t k = 0; k < 20; ++k) {
        const std::vector<int> row = simulation->sample(engine);
        for (std::size_t b = 0; b < 3; ++b) ASSERT_EQ(row[b], tables[0][3 * k + b]);
    }
}

TEST(StabilizerShots, RefusesNonCliffordGatesAndExpval) {
    Circuit c(2);
    c.reset(0);
    Circuit t(1);
    t.t(0);
    c.conditioned({0}, 1, t, {1});
    c.measure(1, 0);
    EXPECT_EQ(vorn::chosen_method(c), Method::Trajectory);
    try {
        vorn::simulate(c, Method::Stabilizer);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(),
                     "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use "
                     "Method::Auto or Method::StateVector");
    }
    Circuit clifford(1);
    clifford.reset(0);
    EXPECT_THROW(vorn::simulate(clifford, Method::Stabilizer)->expval("Z"), std::invalid_argument);
}

}  // namespace
