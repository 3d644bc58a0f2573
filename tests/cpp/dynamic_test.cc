/*
 * Exercises reset, classically conditioned operations and mid-circuit collapsing measurements
 * through the builders, the method chooser, the shot-by-shot sampler, the single-state calls that
 * must refuse such records, and the QASM writer, reader and diagram. Builder checks read stored
 * records back through `dag().nodes` and `condition_of`. Simulation checks draw shots with
 * `sample_many`, whose flat table holds one row of `n_clbits()` bytes per shot. The helpers
 * `one_x`, `shots_of`, `shot_by_shot_cases` and `single_state_refusal` feed several tests. The
 * thread-count test changes a process-wide setting and restores it before asserting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::Method;

using vorn::test_support::expect_error;

// Returns a new one-qubit circuit holding only x(0); most conditioned operations below use it as
// their body and place it on a target through the qubit list given to `conditioned`.
Circuit one_x() {
    Circuit op(1);
    op.x(0);
    return op;
}

// The table is row-major: shot k's classical bit b sits at k * n_clbits() + b, as every loop below
// indexes it. The same seed gives the same table.
std::vector<std::uint8_t> shots_of(const Circuit& circuit, Method method, std::size_t shots,
                                   std::uint32_t seed) {
    std::mt19937 engine(seed);
    return vorn::sample_many(circuit, engine, shots, method);
}

// ---- builders ----

TEST(DynamicBuilders, RecordsHoldWhatTheirAccessorsRead) {
    // Records are stored in call order, so nodes[0] is the reset and nodes[1] the conditioned
    // record.
    Circuit c(3);
    c.reset(2);
    // Listed bit i carries place value 2^i. With bits {4, 1} and value 2, the body runs only when
    // bit 4 reads 0 and bit 1 reads 1.
    c.conditioned({4, 1}, 2, one_x(), {0}, "fix");
    ASSERT_EQ(c.dag().nodes.size(), 2u);
    const Gate& reset = c.dag().nodes[0].gate;
    EXPECT_EQ(reset.kind, GateKind::reset);
    EXPECT_EQ(reset.qubits, std::vector<std::size_t>({2}));
    const Gate& cond = c.dag().nodes[1].gate;
    EXPECT_EQ(cond.kind, GateKind::conditioned);
    EXPECT_EQ(cond.qubits, std::vector<std::size_t>({0}));
    EXPECT_EQ(cond.label, "fix");
    // `sub` holds the body circuit, here the single x of `one_x`.
    ASSERT_TRUE(cond.sub);
    EXPECT_EQ(cond.sub->dag().nodes.size(), 1u);
    const vorn::Condition condition = vorn::condition_of(cond);
    // Bits keep the order they were given rather than being sorted, because that order decides
    // each bit's place in `value`.
    EXPECT_EQ(condition.bits, std::vector<std::size_t>({4, 1}));
    EXPECT_EQ(condition.value, 2u);
    // Reading a bit makes the register hold it.
    EXPECT_EQ(c.n_clbits(), 5u);
}

// The gate form needs no qubit list: the record sits on the gate's own qubits, and the body
// renumbers them locally in the same order.
TEST(DynamicBuilders, GateFormPlacesOneRecordOnTheGatesQubits) {
    Circuit c(3);
    Gate gate;
    gate.kind = GateKind::crz;
    gate.qubits = {2, 0};
    gate.params = {0.5};
    // crz on (2, 0) becomes a body crz on (0, 1), with local 0 mapped to outer 2 and local 1 to
    // outer 0.
    c.conditioned({0}, 1, gate);
    const Gate& cond = c.dag().nodes[0].gate;
    EXPECT_EQ(cond.qubits, std::vector<std::size_t>({2, 0}));
    const Gate& inner = cond.sub->dag().nodes[0].gate;
    EXPECT_EQ(inner.kind, GateKind::crz);
    EXPECT_EQ(inner.qubits, std::vector<std::size_t>({0, 1}));
    EXPECT_EQ(inner.params, std::vector<double>({0.5}));
}

// Each case runs on a fresh two-qubit circuit holding one h. After the refusal it must still hold
// only that record and no classical bits, so every check has to happen before a record is stored
// or the register widened.
TEST(DynamicBuilders, BadArgumentsAreRefusedAndLeaveTheCircuitAlone) {
    struct Case {
        std::function<void(Circuit&)> call;
        std::string message;
    };
    // `short_gate` is a cx given one qubit, which reaches the gate's own arity check; `far_gate`
    // is an x on qubit 7, past the two-qubit circuit.
    Gate short_gate;
    short_gate.kind = GateKind::cx;
    short_gate.qubits = {0};
    Gate far_gate;
    far_gate.kind = GateKind::x;
    far_gate.qubits = {7};
    const std::vector<Case> cases = {
        {[](Circuit& c) { c.reset(2); }, "vorn: qubit index 2 is out of range for a 2-qubit circuit"},
        {[](Circuit& c) { c.conditioned({}, 0, one_x(), {0}); },
         "vorn: a condition reads at least one classical bit"},
        {[](Circuit& c) {
             // Two bits hold values 0 to 3 only, so 4 would need a third bit.
             c.conditioned({0, 1}, 4, one_x(), {0});
         },
         "vorn: condition value 4 does not fit in 2 classical bits"},
        {[](Circuit& c) {
             // A repeated bit is refused even when the repeats are not adjacent.
             c.conditioned({3, 0, 3}, 0, one_x(), {0});
         },
         "vorn: a condition cannot read classical bit 3 more than once"},
        {[](Circuit& c) { c.conditioned(std::vector<std::size_t>(54, 0), 0, one_x(), {0}); },
         "vorn: a condition reads at most 53 classical bits, got 54"},
        {[](Circuit& c) { c.conditioned({std::size_t{1} << 53}, 0, one_x(), {0}); },
         "vorn: classical bit index 9007199254740992 is too large for a condition"},
        {[](Circuit& c) {
             // The body has one qubit, so a placement on two qubits does not match it.
             c.conditioned({0}, 1, one_x(), {0, 1});
         },
         "vorn: a conditioned operation of 1 qubits cannot be placed on 2 qubits"},
        {[](Circuit& c) { c.conditioned({0}, 1, one_x(), {5}); },
         "vorn: qubit index 5 is out of range for a 2-qubit circuit"},
        {[&](Circuit& c) { c.conditioned({0}, 1, short_gate); }, "vorn: a cx gate needs 2 qubits, got 1"},
        {[&](Circuit& c) { c.conditioned({9}, 1, far_gate); },
         "vorn: qubit index 7 is out of range for a 2-qubit circuit"},
    };
    // Each case gets its own circuit, so one refusal cannot affect the next check.
    for (const Case& test : cases) {
        Circuit c(2);
        c.h(0);
        try {
            test.call(c);
            // This line is reached only when the call did not throw.
            ADD_FAILURE() << "no exception; expected: " << test.message;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), test.message);
        }
        // The earlier h must be the only record, with no partial record left behind.
        EXPECT_EQ(c.dag().nodes.size(), 1u) << test.message;
        // The width stays 0 even for conditions such as {3, 0, 3} or {9}, which would have widened
        // the register had they been accepted.
        EXPECT_EQ(c.n_clbits(), 0u) << test.message;
    }
}

// `decompose` expands the block inside a conditioned body but keeps the conditioned record itself,
// with its outer placement {2, 1} and its condition.
TEST(DynamicBuilders, DecomposeExpandsBlocksInsideConditionedOperations) {
    Circuit pair(2, "pair");
    pair.h(0);
    pair.cx(0, 1);
    Circuit op(2);
    // The block is placed with its qubits swapped, so the block's cx(0, 1) becomes cx on the
    // body's qubits (1, 0) once expanded.
    op.append(pair, {1, 0}, "");
    Circuit c(3);
    c.measure(0, 0);
    c.conditioned({0}, 1, op, {2, 1});
    const Circuit flat = c.decompose();
    // nodes[0] is the measure and nodes[1] is the conditioned record.
    const Gate& cond = flat.dag().nodes[1].gate;
    ASSERT_EQ(cond.kind, GateKind::conditioned);
    EXPECT_EQ(cond.qubits, std::vector<std::size_t>({2, 1}));
    // After expansion the body holds h and cx as two records instead of one block record.
    ASSERT_EQ(cond.sub->dag().nodes.size(), 2u);
    EXPECT_EQ(cond.sub->dag().nodes[1].gate.kind, GateKind::cx);
    EXPECT_EQ(cond.sub->dag().nodes[1].gate.qubits, std::vector<std::size_t>({1, 0}));
    EXPECT_EQ(vorn::condition_of(cond).bits, std::vector<std::size_t>({0}));
}

// ---- method selection ----

TEST(DynamicMethod, AutoSimulatesShotByShotOnlyWhenTheCircuitNeedsIt) {
    // Reading the same qubit twice at the end still counts as terminal, so one tableau run serves
    // every shot.
    Circuit terminal(2);
    terminal.h(0);
    terminal.measure(0, 0);
    terminal.measure(0, 1);  // measuring again reads the same value: no need
    EXPECT_EQ(vorn::chosen_method(terminal), Method::Stabilizer);

    // Here a gate acts on a qubit after that qubit has been measured.
    Circuit reused(1);
    reused.x(0);
    reused.measure(0, 0);
    reused.x(0);
    // Built circuits read measurements at the end unless they say otherwise.
    EXPECT_EQ(vorn::chosen_method(reused), Method::Stabilizer);
    // Auto simulates by the chosen method, so the returned simulation reports "stabilizer".
    EXPECT_EQ(vorn::simulate(reused, Method::Auto)->name(), "stabilizer");
    // Once measurements collapse where they stand, the x after the measurement forces shot-by-shot
    // simulation.
    reused.set_measurements_collapse(true);
    // Shot by shot: on the tableau while every gate is Clifford, else on the state vector.
    EXPECT_EQ(vorn::chosen_method(reused), Method::Stabilizer);
    // T is not Clifford, so the shots move to the state vector, that is, to Trajectory.
    reused.t(0);
    EXPECT_EQ(vorn::chosen_method(reused), Method::Trajectory);

    // A reset alone needs shots but keeps an all-Clifford circuit on the tableau.
    Circuit with_reset(1);
    with_reset.reset(0);
    EXPECT_EQ(vorn::chosen_method(with_reset), Method::Stabilizer);
    Circuit with_condition(2);
    with_condition.conditioned({0}, 1, one_x(), {1});
    EXPECT_EQ(vorn::chosen_method(with_condition), Method::Stabilizer);
    Circuit t_gate(1);
    t_gate.t(0);
    // A T inside a conditioned body counts: the chooser looks into the bodies of conditioned
    // operations.
    with_condition.conditioned({0}, 1, t_gate, {1});
    EXPECT_EQ(vorn::chosen_method(with_condition), Method::Trajectory);
    // Also when the reset hides in a block.
    Circuit outer(2);
    outer.declare_clbits(1);
    // The reset sits inside block "r" on qubit 1, yet the chooser still finds it.
    outer.append(with_reset, {1}, "r");
    EXPECT_EQ(vorn::chosen_method(outer), Method::Stabilizer);
    // Combined with the hidden reset, a top-level T moves the choice to Trajectory.
    outer.t(0);
    EXPECT_EQ(vorn::chosen_method(outer), Method::Trajectory);
}

// When measurements are only terminal, an explicit Trajectory request still runs one state-vector
// simulation.
TEST(DynamicMethod, TrajectoryOnATerminalCircuitTakesTheSingleSimulationPath) {
    Circuit c(2);
    c.h(0);
    c.t(0);
    c.measure_all();
    EXPECT_EQ(vorn::simulate(c, Method::Trajectory)->name(), "state vector");
    // After the x, measured qubit 0 is used again, so each shot must be simulated on its own.
    c.x(0);  // a measured qubit used again
    EXPECT_EQ(vorn::simulate(c, Method::Trajectory)->name(), "trajectory");
}

TEST(DynamicMethod, UnknownValuesStayRefused) {
    // A Method made by casting an integer that `simulate` does not handle must raise
    // std::logic_error.
    Circuit c(1);
    expect_error<std::logic_error>([&] { vorn::simulate(c, static_cast<Method>(3)); },
                                   "simulate: unreachable method");
}

// ---- measurement where it stands ----

TEST(Trajectory, CertainOutcomesAreExact) {
    // `build` fills a three-qubit circuit. `expected` holds one value per classical bit, and 2
    // marks a bit whose outcome is random and is not checked.
    struct Case {
        std::function<void(Circuit&)> build;
        std::vector<std::uint8_t> expected;
    };
    const std::vector<Case> cases = {
        // x, measure, x, measure: 1 then 0
        {[](Circuit& c) {
             c.x(0);
             c.measure(0, 0);
             c.x(0);
             c.measure(0, 1);
         },
         {1, 0}},
        // reset after x reads 0; reset of a superposition too
        {[](Circuit& c) {
             c.x(0);
             c.h(1);
             c.reset(0);
             c.reset(1);
             c.measure(0, 0);
             c.measure(1, 1);
         },
         {0, 0}},
        // a conditioned x copies a measured 1 onto qubit 1; one reading 0 leaves it alone
        {[](Circuit& c) {
             c.x(0);
             c.measure(0, 0);
             c.conditioned({0}, 1, one_x(), {1});
             c.conditioned({0}, 0, one_x(), {2});
             c.measure(1, 1);
             c.measure(2, 2);
         },
         {1, 1, 0}},
        // a random first outcome, corrected: qubit 0 always ends in 0
        {[](Circuit& c) {
             c.h(0);
             c.measure(0, 0);
             c.conditioned({0}, 1, one_x(), {0});
             c.measure(0, 1);
             // Qubit 0 is 0 after the correction, so this cx leaves qubit 1 at 0 and bit 2 reads
             // 0.
             c.cx(0, 1);
             c.measure(1, 2);
         },
         {2, 0, 0}},  // 2: bit 0 is random
        // a two-bit register value: bits (1, 0) = 1, 0 -> value 2 on {0, 1}
        {[](Circuit& c) {
             c.x(1);
             c.measure(0, 0);
             c.measure(1, 1);
             // Bit 0 reads 0 (place 1) and bit 1 reads 1 (place 2): 0·1 + 1·2 = 2 matches, so x
             // fires on qubit 2.
             c.conditioned({0, 1}, 2, one_x(), {2});
             c.measure(2, 2);
         },
         {0, 1, 1}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Circuit c(3);
        cases[i].build(c);
        // The width is read from each circuit because some cases measure only two bits.
        const std::size_t width = c.n_clbits();
        // The run uses 200 shots from seed 11; every shot must agree on each checked bit.
        const std::vector<std::uint8_t> table = shots_of(c, Method::Trajectory, 200, 11);
        for (std::size_t k = 0; k < 200; ++k) {
            for (std::size_t b = 0; b < width; ++b) {
                // Bits marked 2 are random and are skipped.
                if (cases[i].expected[b] == 2) continue;
                ASSERT_EQ(table[k * width + b], cases[i].expected[b]) << "case " << i << " shot " << k;
            }
        }
    }
}

TEST(Trajectory, DeferredReadingStaysTheDefaultOfBuiltCircuits) {
    Circuit c(1);
    c.x(0);
    c.measure(0, 0);
    c.x(0);
    std::mt19937 engine(3);
    // A built circuit reads its measurements from the final state: the second x has returned the
    // qubit to 0, so Auto reads 0.
    EXPECT_EQ(vorn::sample(c, engine, Method::Auto), std::vector<int>({0}));
    // Trajectory measures where the measure stands, after the first x only, and reads 1.
    EXPECT_EQ(vorn::sample(c, engine, Method::Trajectory), std::vector<int>({1}));
}

// Teleports u(theta, phi, lambda)|0> from qubit 0 to qubit 2 with corrections conditioned on the two
// measured bits, then undoes u on qubit 2: every shot must read 0 there, whatever the two bits.
TEST(Trajectory, TeleportationDeliversTheStateWhateverTheOutcomes) {
    // Five trials draw each angle uniformly from [-3, 3) with seed 5.
    std::mt19937 angles(5);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (int trial = 0; trial < 5; ++trial) {
        const double theta = angle(angles), phi = angle(angles), lambda = angle(angles);
        Circuit c(3);
        c.u(0, theta, phi, lambda);
        c.h(1);
        c.cx(1, 2);
        c.cx(0, 1);
        c.h(0);
        c.measure(0, 0);
        c.measure(1, 1);
        Circuit x(1), z(1);
        x.x(0);
        z.z(0);
        // The x correction depends on bit 1 and the z correction on bit 0, in that order, as
        // teleportation requires.
        c.conditioned({1}, 1, x, {2});
        c.conditioned({0}, 1, z, {2});
        // u(-theta, -lambda, -phi) is the inverse of u(theta, phi, lambda), so a delivered state
        // returns to |0>.
        c.u(2, -theta, -lambda, -phi);
        c.measure(2, 2);
        // The conditioned records lead Auto to simulate shot by shot.
        const std::vector<std::uint8_t> table = shots_of(c, Method::Auto, 400, 17 + trial);
        std::vector<int> seen(4, 0);
        for (std::size_t k = 0; k < 400; ++k) {
            ASSERT_EQ(table[k * 3 + 2], 0) << "trial " << trial << " shot " << k;
            // The outcome index is bit0 + 2·bit1, which lies in 0 to 3.
            ++seen[table[k * 3] + 2 * table[k * 3 + 1]];
        }
        // Each outcome has probability 1/4, about 100 of 400 shots. Requiring more than 50 of each
        // shows that all four correction branches ran.
        for (int outcome = 0; outcome < 4; ++outcome) EXPECT_GT(seen[outcome], 50) << outcome;
    }
}

// The circuit mixes rotations, a mid-circuit measurement, a reset and a conditioned x, so every
// shot is simulated on its own.
TEST(Trajectory, ShotsDependOnTheSeedAloneNotOnTheThreadCount) {
    Circuit c(4);
    for (std::size_t q = 0; q < 4; ++q) c.ry(q, 0.3 + 0.4 * static_cast<double>(q));
    c.measure(0, 0);
    c.cx(0, 1);
    c.reset(0);
    c.measure(1, 1);
    c.conditioned({1}, 1, one_x(), {3});
    c.measure_all();
    // The process-wide thread count is saved here and restored before the assertions, so later
    // tests run with the original setting.
    const unsigned before = vorn::num_threads();
    std::vector<std::vector<std::uint8_t>> tables;
    // One, two and three threads each draw 3000 shots from seed 99; the tables must match byte for
    // byte.
    for (unsigned threads : {1u, 2u, 3u}) {
        vorn::set_num_threads(threads);
        tables.push_back(shots_of(c, Method::Trajectory, 3000, 99));
    }
    vorn::set_num_threads(before);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(tables[0], tables[2]);
    // Row k of the table is the k-th single shot drawn from the same engine.
    const std::unique_ptr<vorn::Simulation> simulation = vorn::simulate(c, Method::Trajectory);
    std::mt19937 engine(99);
    for (std::size_t k = 0; k < 20; ++k) {
        const std::vector<int> shot = simulation->sample(engine);
        // Row k equals the k-th shot drawn in order from one engine, so the batched table consumes
        // the engine shot by shot whatever the thread count.
        for (std::size_t b = 0; b < shot.size(); ++b) ASSERT_EQ(shot[b], tables[0][k * shot.size() + b]);
    }
}

TEST(Trajectory, ExpvalIsRefusedAndMalformedRecordsAreRefused) {
    // A reset-only circuit makes Auto simulate shot by shot, and `expval` on that simulation has
    // no state to use.
    Circuit c(1);
    c.reset(0);
    expect_error<std::invalid_argument>([&] { vorn::simulate(c, Method::Auto)->expval("Z"); },
                                        "expval: a circuit simulated shot by shot has no single final state; "
                                        "use the counts of its shots");
    Circuit hand(1);
    // Built by hand, this record carries params but no body; `add` stores it unchecked, and the
    // refusal comes from `simulate`.
    Gate bad;
    bad.kind = GateKind::conditioned;
    bad.qubits = {0};
    bad.params = {1.0, 0.0};
    hand.add(bad);  // no operation
    expect_error<std::invalid_argument>([&] { vorn::simulate(hand, Method::Auto); },
                                        "simulate: a conditioned record is malformed");
}

// ---- calls that need one final state ----

// A record that only means something shot by shot, in a circuit of two qubits; `what` is how the
// refusal names it and `nested` whether it sits inside a block.
struct ShotByShotCase {
    const char* name;
    Circuit circuit;
    const char* what;
    bool nested;
};

// The list holds nine cases: four kinds of shot-only record at top level, the same four wrapped in
// a block, and a reset inside a conditioned body inside two levels of blocks.
std::vector<ShotByShotCase> shot_by_shot_cases() {
    // Builds a two-qubit circuit and lets the passed lambda add its records.
    const auto with = [](auto add) {
        Circuit c(2);
        add(c);
        return c;
    };
    // The register is declared by hand: a block lends its classical bits to no one.
    const auto in_block = [](const Circuit& sub) {
        // The wrapper declares the register with the sub-circuit's width so the block's bits are
        // present, and puts h(0) before the block so the block is the last record.
        Circuit c(2);
        c.declare_clbits(sub.n_clbits());
        c.h(0);
        c.append(sub, {0, 1}, "b");
        return c;
    };
    const Circuit reset = with([](Circuit& c) {
        c.x(0);
        c.reset(0);
    });
    const Circuit conditioned = with([](Circuit& c) {
        c.measure(0, 0);
        c.conditioned({0}, 1, one_x(), {1});
    });
    // A bit-flip channel acts on qubit 1.
    const Circuit channel = with([](Circuit& c) { c.noise(vorn::Channel::bit_flip(0.5), {1}); });
    const Circuit readout = with([](Circuit& c) {
        c.measure(1, 0);
        // The readout error acts on the measurement of qubit 1 into bit 0.
        c.readout_error(vorn::ReadoutError(0.1, 0.2), 1, 0);
    });
    // A conditioned operation that itself resets, two blocks down.
    const Circuit conditioned_reset = with([](Circuit& c) {
        Circuit op(1);
        op.reset(0);
        // The condition reads bit 0, which this call adds to the register.
        c.conditioned({0}, 1, op, {1});
    });
    Circuit outer(2);
    outer.declare_clbits(1);
    // The conditioned record is placed with swapped qubits inside `outer`, which `in_block` wraps
    // once more. The refusal names the conditioned operation that holds the reset.
    outer.append(conditioned_reset, {1, 0}, "inner");
    // Channels and readout errors share one wording.
    const char* noise = "noise (channels or readout errors)";
    return {
        {"reset", reset, "a reset", false},
        {"conditioned", conditioned, "a conditioned operation", false},
        {"channel", channel, noise, false},
        {"readout error", readout, noise, false},
        {"reset in a block", in_block(reset), "a reset", true},
        {"conditioned in a block", in_block(conditioned), "a conditioned operation", true},
        {"channel in a block", in_block(channel), noise, true},
        {"readout error in a block", in_block(readout), noise, true},
        {"reset in a conditioned operation in nested blocks", in_block(outer), "a conditioned operation",
         true},
    };
}

// For example, prefix "vorn: " and what "a reset" give "vorn: a circuit with a reset has no single
// final state; simulate it shot by shot (...)".
std::string single_state_refusal(const std::string& prefix, const char* what) {
    return prefix + "a circuit with " + what +
           " has no single final state; simulate it shot by shot (vorn.simulate(c, method=\"trajectory\"))";
}

// Before, `run` of x(0); reset(0) returned |1>, and the stepper and the probes skipped resets and
// conditioned operations: each of these calls now refuses, naming the way that does simulate it.
TEST(SingleStateCalls, RefuseRecordsThatOnlyShotsMean) {
    // `expval` has its own wording, the same for every case and method, naming all three kinds at
    // once and the density-matrix route.
    const std::string expval_refusal =
        "expval: a circuit with a reset, a conditioned operation or noise has no single final state; "
        "simulate it shot by shot (vorn.simulate(c, method=\"trajectory\")) and use the counts of its "
        "shots, or take the exact value of a circuit of at most 12 qubits from "
        "vorn.simulate(c, method=\"density_matrix\")";
    for (const ShotByShotCase& c : shot_by_shot_cases()) {
        SCOPED_TRACE(c.name);
        const std::string refusal = single_state_refusal("vorn: ", c.what);
        // Every entry point that produces one state refuses with the same message, with or without
        // fusion options or a start state.
        expect_error<std::invalid_argument>([&] { vorn::run(c.circuit); }, refusal);
        expect_error<std::invalid_argument>(
            [&] { vorn::run(c.circuit, vorn::RunOptions{vorn::Fusion::Wide}); }, refusal);
        expect_error<std::invalid_argument>([&] { vorn::run(c.circuit, vorn::zero_state(2)); }, refusal);
        expect_error<std::invalid_argument>([&] { vorn::run_with_probes(c.circuit); }, refusal);
        expect_error<std::invalid_argument>([&] { vorn::make_statevector_simulation(c.circuit); }, refusal);
        // DensityMatrix is left out here because it can handle these records, as the next test
        // shows.
        for (const Method method :
             {Method::Auto, Method::StateVector, Method::Stabilizer, Method::Trajectory}) {
            expect_error<std::invalid_argument>([&] { vorn::expval(c.circuit, std::string("ZZ"), method); },
                                                expval_refusal);
            // An empty Hamiltonian is refused as well, so the refusal does not depend on any term.
            expect_error<std::invalid_argument>([&] { vorn::expval(c.circuit, vorn::Hamiltonian{}, method); },
                                                expval_refusal);
        }

        // The stepper refuses the record (a block's run refuses what the block holds) and stays
        // before it.
        vorn::Stepper stepper(c.circuit);
        // The last record is the shot-only record for top-level cases and the block for nested
        // ones. seek(last) returning last shows that every earlier record steps without error.
        const std::size_t last = stepper.gate_count() - 1;
        ASSERT_EQ(stepper.seek(last), last);
        const vorn::State before = stepper.state();
        expect_error<std::invalid_argument>([&] { stepper.step(); },
                                            single_state_refusal(c.nested ? "vorn: " : "stepper: ", c.what));
        // The failed step leaves position and amplitudes unchanged, so the stepper remains usable.
        EXPECT_EQ(stepper.position(), last);
        EXPECT_EQ(stepper.state().amplitudes, before.amplitudes);
    }
}

TEST(SingleStateCalls, ShotsAndTheDensityMatrixStillSimulateThem) {
    for (const ShotByShotCase& c : shot_by_shot_cases()) {
        SCOPED_TRACE(c.name);
        for (const Method method : {Method::Auto, Method::StateVector, Method::Trajectory}) {
            std::mt19937 engine(3);
            // Each shot yields one value per classical bit, whichever of these methods is used.
            EXPECT_EQ(vorn::sample(c.circuit, engine, method).size(), c.circuit.n_clbits());
        }
        // The density matrix gives an exact expectation, which must lie within [-1, 1].
        const double z = vorn::expval(c.circuit, std::string("ZZ"), Method::DensityMatrix);
        EXPECT_LE(std::abs(z), 1.0);
    }
    // The motivating case, read shot by shot: the reset leaves |0> whatever x did.
    Circuit c(1);
    c.x(0);
    c.reset(0);
    c.measure(0, 0);
    // All 20 shots read 0, and the exact Z expectation is +1.
    EXPECT_EQ(shots_of(c, Method::Auto, 20, 1), std::vector<std::uint8_t>(20, 0));
    EXPECT_EQ(vorn::expval(c, std::string("Z"), Method::DensityMatrix), 1.0);
}

// ---- text forms ----

TEST(DynamicText, WritersSpellResetAndConditions) {
    Circuit c(2);
    c.h(0);
    c.measure(0, 0);
    c.reset(0);
    c.conditioned({0}, 1, one_x(), {1});
    const std::string vorn_text = vorn::to_qasm(c);
    EXPECT_NE(vorn_text.find("reset q[0];\n"), std::string::npos) << vorn_text;
    // Both dialects write reset and the condition the same way. Only bit 0 is used, so the
    // register is one bit wide and c==1 reads it whole.
    EXPECT_NE(vorn_text.find("if(c==1) x q[1];\n"), std::string::npos) << vorn_text;
    const std::string standard = vorn::to_qasm(c, vorn::QasmDialect::Standard);
    EXPECT_NE(standard.find("reset q[0];\n"), std::string::npos) << standard;
    EXPECT_NE(standard.find("if(c==1) x q[1];\n"), std::string::npos) << standard;

    // A condition on part of the register splits it into registers that the condition reads whole.
    Circuit part(2);
    part.measure(0, 0);
    part.measure(1, 1);
    part.measure(1, 2);
    part.conditioned({1, 2}, 3, one_x(), {0});
    const std::string split = vorn::to_qasm(part, vorn::QasmDialect::Standard);
    // The writer splits the register into c0 holding bit 0 and c1 holding bits 1 and 2, so bit 2
    // is written as c1[1].
    EXPECT_NE(split.find("creg c0[1];\ncreg c1[2];\n"), std::string::npos) << split;
    EXPECT_NE(split.find("measure q[1] -> c1[1];\n"), std::string::npos) << split;
    EXPECT_NE(split.find("if(c1==3) x q[0];\n"), std::string::npos) << split;
    // On reading, the registers are joined in declaration order, so c1 maps back to bits {1, 2}.
    const Circuit back = vorn::from_qasm(split, vorn::QasmDialect::Standard);
    EXPECT_EQ(vorn::condition_of(back.dag().nodes.back().gate).bits, std::vector<std::size_t>({1, 2}));

    Circuit scattered(2);
    // Bits {0, 2} are not consecutive, so no single register can hold exactly them.
    scattered.conditioned({0, 2}, 1, one_x(), {0});
    expect_error<std::invalid_argument>(
        [&] { vorn::to_qasm(scattered, vorn::QasmDialect::Standard); },
        "qasm: a condition on classical bits 0, 2 cannot be written: OpenQASM 2 conditions read one whole "
        "register, whose bits are consecutive");
}

TEST(DynamicText, StandardReaderReadsResetAndIf) {
    // Registers a (one bit) and b (two bits) are joined: a[0] is bit 0, and b covers bits 1 and 2.
    const std::string text =
        "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\ncreg a[1];\ncreg b[2];\n"
        "h q[0];\nmeasure q[0] -> a[0];\nreset q[0];\nif(b==2) cx q[0],q[1];\nif (a == 1) x q;\n";
    const Circuit c = vorn::from_qasm(text, vorn::QasmDialect::Standard);
    // Unlike built circuits, circuits read by the standard reader collapse their measurements
    // where they stand.
    EXPECT_TRUE(c.measurements_collapse());
    // The six records are h, measure, reset, the conditioned cx and two records from the broadcast
    // x.
    ASSERT_EQ(c.dag().nodes.size(), 6u);
    EXPECT_EQ(c.dag().nodes[2].gate.kind, GateKind::reset);
    const Gate& cx = c.dag().nodes[3].gate;
    EXPECT_EQ(cx.kind, GateKind::conditioned);
    EXPECT_EQ(cx.qubits, std::vector<std::size_t>({0, 1}));
    EXPECT_EQ(vorn::condition_of(cx).bits, std::vector<std::size_t>({1, 2}));
    EXPECT_EQ(vorn::condition_of(cx).value, 2u);
    // A broadcast statement is one conditioned record per qubit.
    EXPECT_EQ(c.dag().nodes[4].gate.qubits, std::vector<std::size_t>({0}));
    EXPECT_EQ(c.dag().nodes[5].gate.qubits, std::vector<std::size_t>({1}));

    // Gates after a measurement are read as the file means them.
    const Circuit reused = vorn::from_qasm(
        "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[1];\ncreg c[2];\nx q[0];\nmeasure q[0] -> c[0];\n"
        "x q[0];\nmeasure q[0] -> c[1];\n",
        vorn::QasmDialect::Standard);
    std::mt19937 engine(1);
    // Because of the collapse, the second measurement reads 0 after the second x, giving {1, 0};
    // the built circuit earlier read only the final state.
    EXPECT_EQ(vorn::sample(reused, engine, Method::Auto), std::vector<int>({1, 0}));
}

TEST(DynamicText, StandardReaderRefusesBadConditions) {
    const std::string head = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[1];\ncreg c[2];\n";
    struct Case {
        std::string statement;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"if(c==4) x q[0];\n", "qasm: line 5: if: the value 4 does not fit in c (2 bits)"},
        {"if(d==1) x q[0];\n", "qasm: line 5: unknown classical register: d"},
        {"if(c[0]==1) x q[0];\n", "qasm: line 5: if compares a whole register: expected == after c, got '['"},
        {"if(c==1) barrier q[0];\n", "qasm: line 5: if applies to a gate, measure or reset, not barrier"},
    };
    // Parse errors are std::runtime_error, while the builders raise std::invalid_argument.
    for (const Case& test : cases) {
        expect_error<std::runtime_error>(
            [&] { vorn::from_qasm(head + test.statement, vorn::QasmDialect::Standard); }, test.message);
    }
}

TEST(DynamicText, DiagramDrawsResetAndConditions) {
    Circuit c(2);
    c.measure(0, 0);
    c.reset(0);
    c.conditioned({0}, 1, one_x(), {1});
    // The drawing must contain a reset glyph, a connector from the classical wire and the
    // condition value.
    const std::string text = c.print();
    EXPECT_NE(text.find("|0>"), std::string::npos) << text;
    EXPECT_NE(text.find("╥"), std::string::npos) << text;
    EXPECT_NE(text.find("=1"), std::string::npos) << text;
}

}  // namespace

namespace {

// conditioned and readout_error widen the register no further than max_clbits; measure, as the
// readers need, to any bit. A register already wide takes any of its bits.
TEST(DynamicBuilders, RegistersWidenOnlySoFar) {
    // Both the index and the bound in the expected message equal `widest`.
    const std::size_t widest = vorn::max_clbits;
    const std::vector<std::function<void(Circuit&, std::size_t)>> widen = {
        [](Circuit& c, std::size_t bit) { c.conditioned({bit}, 1, one_x(), {0}); },
        [](Circuit& c, std::size_t bit) { c.readout_error(vorn::ReadoutError(0.1, 0.1), 0, bit); },
    };
    for (const auto& call : widen) {
        Circuit c(1);
        // Bit widest - 1 fills the register exactly to `widest` bits.
        call(c, widest - 1);
        EXPECT_EQ(c.n_clbits(), widest);
        Circuit fresh(1);
        // Bit `widest` is refused, leaving neither a record nor a wider register.
        expect_error<std::invalid_argument>([&] { call(fresh, widest); },
                                            "vorn: classical bit index 16777216 would widen the classical "
                                            "register past 16777216 bits");
        EXPECT_EQ(fresh.n_clbits(), 0u);
        EXPECT_TRUE(fresh.dag().nodes.empty());
        // A register declared wider takes bits beyond max_clbits, because nothing has to widen.
        fresh.declare_clbits(widest + 2);
        call(fresh, widest + 1);
        EXPECT_EQ(fresh.n_clbits(), widest + 2);
    }
    Circuit measured(1);
    // measure widens without this bound: bit widest + 5 makes the width widest + 6.
    measured.measure(0, widest + 5);
    EXPECT_EQ(measured.n_clbits(), widest + 6);
    // require_register_room refuses the same index on a fresh circuit with the same message.
    expect_error<std::invalid_argument>(
        [&] { Circuit(1).require_register_room(widest); },
        "vorn: classical bit index 16777216 would widen the classical register "
        "past 16777216 bits");
}

}  // namespace
