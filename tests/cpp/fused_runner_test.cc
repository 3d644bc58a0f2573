/*
 * Checks the statevector runner that fuses runs of gates into one matrix per group. Most tests
 * build a circuit, run it through apply_circuit with an identity or given qubit map, and compare
 * amplitudes bit for bit with a reference: a fused matrix applied by hand, or each gate applied in
 * turn. Against gate-by-gate application only rounding differences are allowed. fused_matrix
 * builds the hand-applied matrices by pushing each basis state of a group through its gates. Other
 * tests fix how measurements, barriers, probes and blocks split groups, that probes come out in
 * run order, that thread count and loop policy leave the bits unchanged, and that malformed gates
 * and maps throw before the state or the probe list changes.
 */
#include "statevector/fused_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "statevector/kernels.h"
#include "statevector/program.h"
#include "statevector/wide_loops.h"
#include "statevector_test_support.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

namespace vorn {

using namespace statevector_testing;

// Maps circuit qubit q to state qubit q.
std::vector<std::size_t> identity_map(std::size_t n) {
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    return map;
}

// Takes the state by value so each caller's start stays as it was; probes, when given, collects
// every probe the run reaches.
State run_circuit(const Circuit& circuit, State state, ProbeList* probes = nullptr) {
    apply_circuit(state, circuit, identity_map(circuit.n_qubits()), probes);
    return state;
}

// The fused matrix of `gates` on `qubits` (local bit m = qubits[m]), column by column.
Amps fused_matrix(const std::vector<Gate>& gates, const std::vector<std::size_t>& qubits) {
    const std::size_t dim = std::size_t{1} << qubits.size();
    Amps matrix(dim * dim);
    // Column col is the image of local basis state col, stored row-major as matrix[row * dim +
    // col]; with qubits {2, 0}, col 1 sets qubit 2 and col 2 sets qubit 0.
    for (std::size_t col = 0; col < dim; ++col) {
        State local = basis_state(qubits.size(), col);
        for (const Gate& gate : gates) {
            std::vector<std::size_t> local_qubits;
            for (std::size_t q : gate.qubits) {
                // The position of q in qubits is its local bit; every gate qubit must appear in
                // qubits, or the index equals qubits.size() and falls outside the local state.
                local_qubits.push_back(std::find(qubits.begin(), qubits.end(), q) - qubits.begin());
            }
            apply_gate(local, gate, local_qubits.data());
        }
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
    // All three gates stay inside {1, 3, 0}, the ccx's qubits, so the run forms one three-qubit
    // group in that bit order.
    const std::vector<Gate> three_qubit = {record(GateKind::ccx, {1, 3, 0}),
                                           record(GateKind::cp, {0, 3}, {1.1}),
                                           record(GateKind::u, {1}, {0.1, 0.2, 0.3})};
    const State start = random_state(4, rng);

    const Amps m1 = fused_matrix(one_qubit, {1});
    State expected = start;
    // A one-qubit group goes through apply_single with the four matrix entries in row-major order.
    internal::apply_single(expected, 1, m1[0], m1[1], m1[2], m1[3]);
    expect_same_bits(run_circuit(circuit_of(4, one_qubit), start).amplitudes, expected.amplitudes);

    for (const auto& [gates, qubits] : {std::pair{two_qubit, std::vector<std::size_t>{0, 2}},
                                        std::pair{reversed, std::vector<std::size_t>{2, 0}},
                                        std::pair{three_qubit, std::vector<std::size_t>{1, 3, 0}}}) {
        State fused = start;
        internal::apply_matrix(fused, qubits, fused_matrix(gates, qubits));
        const State result = run_circuit(circuit_of(4, gates), start);
        // Bit-exact agreement with the hand-applied matrix shows the runner groups these gates and
        // orders their qubits the same way.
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
    fenced.measure(0, 0);
    // The measure leaves the amplitudes as they are here, so only the split it makes between h and
    // t shows.
    fenced.add(t0);
    fenced.barrier("");
    fenced.add(h0);
    fenced.probe("p");
    fenced.add(t0);
    Circuit inner(1);
    // An empty block on qubit 2 still splits t from the h after it.
    fenced.append(inner, {2}, "empty");
    fenced.add(h0);
    expect_same_bits(run_circuit(fenced, start).amplitudes, sequential({h0, t0, h0, t0, h0}).amplitudes);
    // Unknown kinds change nothing and do not widen a group.
    Gate unknown = record(GateKind{99}, {0, 1, 2});
    // With the unknown gates skipped, h0 and t0 are adjacent on qubit 0 and fuse into one matrix
    // as if the unknown gates were absent.
    const State with_unknown = run_circuit(circuit_of(3, {h0, unknown, t0, unknown}), start);
    State fused = start;
    const Amps m = fused_matrix({h0, t0}, {0});
    internal::apply_single(fused, 0, m[0], m[1], m[2], m[3]);
    expect_same_bits(with_unknown.amplitudes, fused.amplitudes);
}

TEST(FusedRunner, EdgeCases) {
    // An empty circuit must leave every amplitude exactly as it was.
    EXPECT_EQ(run_circuit(Circuit(2), zero_state(2)).amplitudes, zero_state(2).amplitudes);

    Circuit hh(1);
    hh.h(0);
    hh.h(0);
    // Two H in a row leave the |0> amplitude just below 1 from rounding.
    expect_same_bits(run_circuit(hh, zero_state(1)).amplitudes, {0.9999999999999998, 0.0});

    Circuit measured(1);
    measured.x(0);
    measured.measure(0, 0);
    measured.x(0);
    // The measure neither collapses nor changes the state here, so x, measure, x returns exactly
    // |0>.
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
    // Expected order: p after the first H, inside from the appended block, then the unlabelled
    // probe at the end.
    const State final_state = run_circuit(circuit, zero_state(2), &probes);
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].first, "p");
    expect_same_bits(probes[0].second.amplitudes, {r, r, 0.0, 0.0});
    EXPECT_EQ(probes[1].first, "inside");
    // At inside the two H on qubit 0 cancel up to rounding and the x on qubit 1 sets amplitude
    // index 2.
    expect_same_bits(probes[1].second.amplitudes, {0.0, 0.0, 0.9999999999999998, 0.0});
    // The probe with an empty label comes back named ψ1.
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
    // Qubit q is bit q of the amplitude index, so flipping qubit 2 of 3 gives basis state 4.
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
    // The map puts top's qubit 0 on state qubit 1, top's 1 on state 3 and top's 2 on state 0.
    apply_circuit(state, top, {1, 3, 0}, nullptr);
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
    expect_same_bits(three.amplitudes, one.amplitudes);
    State sequential = start;
    for (const DagNode& node : circuit.dag().nodes)
        apply_gate(sequential, node.gate, node.gate.qubits.data());
    // The fused run needs only to be within 1e-10 of gate-by-gate application over the DAG's
    // nodes.
    expect_near(one.amplitudes, sequential.amplitudes, 1e-10);
}

// The exact rule on the calling thread alone gives the pool's bits: random circuits with runs that
// fuse, wide gates that break them, and probes, on 3 threads that split every loop.
TEST(FusedRunner, InlineLoopsGiveThePoolsBits) {
    ThreadCountGuard guard;
    set_num_threads(3);
    std::mt19937 rng(25);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(all_unitary_kinds) - 1);
    for (std::size_t n : {15, 17}) {
        Circuit circuit(n);
        for (int g = 0; g < 150; ++g) {
            // Spans of 3, 9 and 15 qubits for g below 50, 100 and 150; every seventh gate spans
            // all n.
            const std::size_t span = g % 7 == 0 ? n : 3 + 6 * (g / 50);
            circuit.add(random_gate(all_unitary_kinds[pick(rng)], span, rng));
            // Probes after gates 39, 79 and 119 give three captures to compare.
            if (g % 40 == 39) circuit.probe("");
        }
        // Both runs share one lowered program for an identity map onto n state qubits, so only the
        // loop policy differs.
        const internal::Program program = internal::lower(circuit, identity_map(n), n);
        const State start = random_state(n, rng);
        State pooled = start, alone = start;
        ProbeList pooled_probes, alone_probes;
        internal::run_exact(pooled, program, &pooled_probes, internal::LoopPolicy::pool());
        internal::run_exact(alone, program, &alone_probes, internal::LoopPolicy::inline_loop());
        expect_same_bits(alone.amplitudes, pooled.amplitudes);
        ASSERT_EQ(alone_probes.size(), pooled_probes.size());
        for (std::size_t p = 0; p < alone_probes.size(); ++p)
            expect_same_bits(alone_probes[p].second.amplitudes, pooled_probes[p].second.amplitudes);
        // And apply_circuit, the pool's entry point, is the same run.
        expect_same_bits(run_circuit(circuit, start).amplitudes, pooled.amplitudes);
    }
}

TEST(FusedRunner, RefusesBrokenRecordsBeforeTouchingTheState) {
    Circuit pair(2, "pair");
    pair.cx(0, 1);
    // Builds a block gate labelled b over sub, the label each block error message names.
    auto block = [&](std::shared_ptr<const Circuit> sub, std::vector<std::size_t> qubits) {
        Gate gate = record(GateKind::block, std::move(qubits));
        gate.label = std::string("b");
        gate.sub = std::move(sub);
        return gate;
    };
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
    // Each case pairs one malformed gate or map with its exact message; map gives the state qubit
    // for each circuit qubit, so {1, 2, 1} sends qubits 0 and 2 both to 1.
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
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
        // The state and the probe list stay as they were: the h(0) and the probe before the broken
        // gate never ran, so every check happens before any step.
        expect_same_bits(state.amplitudes, start.amplitudes);
        EXPECT_TRUE(probes.empty()) << c.name;
    }

    State odd;
    // Three amplitudes are not a power of two, so no qubit count fits the state.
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
    // The block's x lands on qubit 1, its first listed entry, giving basis state 2 with qubit 2
    // untouched.
    expect_same_bits(run_circuit(wide, zero_state(3)).amplitudes, basis_state(3, 2).amplitudes);
}

}  // namespace vorn
