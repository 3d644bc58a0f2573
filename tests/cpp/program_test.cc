/*
 * Tests how a circuit is lowered into a flat program of instructions, and what that program
 * reports. The traits table builds one small circuit per row, lowers it from |0...0>, and checks
 * every trait flag against the row, along with the public is_clifford and chosen_method. Further
 * tests pin down the prefix cut and first-named qubits, how blocks and conditions are inlined onto
 * state qubits, and how channels become shared data with cumulative weights. They also cover
 * refusals that keep the first malformed record while lowering goes on, refusal of non-finite
 * angles only where asked, and which leading resets are dropped.
 */
#include "program/program.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

using internal::Instruction;
using internal::Program;
using internal::Traits;
using test_support::expect_error;
using test_support::record;

// A lowering that starts from |0...0>. The leading-resets test shows that only with this flag (and
// collapsing measurements) are resets before any acting record left out.
internal::Lowering from_zero() {
    internal::Lowering lowering;
    lowering.from_zero = true;
    return lowering;
}

// The lowering stores the address of map, not a copy, so the vector must outlive every lower call
// that uses the result. The refusal tests pass named locals for this reason.
internal::Lowering mapped(const std::vector<std::size_t>& map, std::size_t state_qubits) {
    internal::Lowering lowering;
    lowering.qubit_map = &map;
    lowering.state_qubits = state_qubits;
    return lowering;
}

// Gives build a fresh one-qubit circuit to fill, for rows that need only qubit 0.
Circuit one_qubit(const std::function<void(Circuit&)>& build) {
    Circuit c(1);
    build(c);
    return c;
}

// ---- traits ----

// What a circuit is, as the method choice reads it. Each row names the traits that differ from
// those of an empty circuit; the public is_clifford and chosen_method must agree with them.
struct TraitRow {
    // Printed with each failing expectation so the offending row can be found.
    const char* name;
    std::function<Circuit()> build;
    bool clifford_records = true;  // is_clifford
    bool clifford = true;
    bool clifford_for_shots = true;
    bool clifford_any_channel = true;
    bool dynamic = false;
    bool noisy = false;
    bool pauli_noise = true;
    bool reuses_measured = false;
    bool shot_by_shot = false;
    // The method chosen_method must return; the default matches what the empty circuit expects.
    Method chosen = Method::Stabilizer;
};

// Each row starts from the empty-circuit defaults and overrides only the flags its circuit
// changes, so a new row needs only its differences.
std::vector<TraitRow> trait_rows() {
    // Appends a two-qubit sub-circuit onto outer qubits 2 and 0 after an h on qubit 0. The inner
    // qubit 0 therefore lands on outer qubit 2.
    auto with_block = [](const std::function<void(Circuit&)>& inner) {
        Circuit sub(2);
        inner(sub);
        Circuit c(3);
        c.h(0);
        c.append(sub, {2, 0}, "b");
        return c;
    };
    // Measures qubit 0 into clbit 0, then applies op to qubit 1 when bit 0 reads 1, so the row's
    // gate only runs conditionally.
    auto conditioned_on = [](const std::function<void(Circuit&)>& inner) {
        Circuit op(1);
        inner(op);
        Circuit c(2);
        c.h(0);
        c.measure(0, 0);
        c.conditioned({0}, 1, op, {1});
        return c;
    };
    // Takes the circuit by value and returns the copy with collapsing measurements switched on.
    auto collapsing = [](Circuit c) {
        c.set_measurements_collapse(true);
        return c;
    };
    std::vector<TraitRow> rows;
    rows.push_back({"empty", [] { return Circuit(2); }});
    rows.push_back({"measurements, barriers and probes", [] {
                        Circuit c(2);
                        c.barrier({0, 1}, "");
                        c.probe("p");
                        c.measure_all();
                        return c;
                    }});
    rows.push_back({"bell", [] {
                        Circuit c(2);
                        c.h(0);
                        c.cx(0, 1);
                        c.measure_all();
                        return c;
                    }});
    // A t gate is outside the Clifford set, so all four Clifford flags drop and the state vector
    // is chosen.
    TraitRow t{"t gate", [] { return one_qubit([](Circuit& c) { c.t(0); }); }};
    t.clifford_records = t.clifford = t.clifford_for_shots = t.clifford_any_channel = false;
    t.chosen = Method::StateVector;
    rows.push_back(t);
    // Even at angle 0 the row expects rz to count as non-Clifford, so these traits follow the
    // gate's kind, not its angle value.
    TraitRow rz0{"rz of angle 0", [] { return one_qubit([](Circuit& c) { c.rz(0, 0.0); }); }};
    rz0.clifford_records = rz0.clifford = rz0.clifford_for_shots = rz0.clifford_any_channel = false;
    rz0.chosen = Method::StateVector;
    rows.push_back(rz0);
    rows.push_back({"sx and id", [] {
                        return one_qubit([](Circuit& c) {
                            c.sx(0);
                            c.id(0);
                        });
                    }});
    // The builders capture with_block by copy ([=]), so they stay valid after trait_rows returns.
    rows.push_back({"Clifford block", [=] { return with_block([](Circuit& s) { s.cz(0, 1); }); }});
    TraitRow cp_block{"block with cp", [=] { return with_block([](Circuit& s) { s.cp(0, 1, 0.5); }); }};
    cp_block.clifford_records = cp_block.clifford = cp_block.clifford_for_shots =
        cp_block.clifford_any_channel = false;
    cp_block.chosen = Method::StateVector;
    rows.push_back(cp_block);
    // A reset breaks clifford_records and clifford but keeps clifford_for_shots. The row is
    // dynamic and shot by shot, yet the stabilizer method is still chosen.
    TraitRow reset{"reset", [] { return one_qubit([](Circuit& c) { c.reset(0); }); }};
    reset.clifford_records = reset.clifford = false;
    reset.dynamic = reset.shot_by_shot = true;
    rows.push_back(reset);
    TraitRow cond{"conditioned x", [=] { return conditioned_on([](Circuit& op) { op.x(0); }); }};
    cond.clifford_records = cond.clifford = false;
    cond.dynamic = cond.shot_by_shot = true;
    rows.push_back(cond);
    // A non-Clifford gate under a condition leaves only the trajectory method.
    TraitRow cond_t{"conditioned t", [=] { return conditioned_on([](Circuit& op) { op.t(0); }); }};
    cond_t.clifford_records = cond_t.clifford = cond_t.clifford_for_shots = cond_t.clifford_any_channel =
        false;
    cond_t.dynamic = cond_t.shot_by_shot = true;
    cond_t.chosen = Method::Trajectory;
    rows.push_back(cond_t);
    // Depolarizing noise is Pauli noise, so pauli_noise keeps its default true and the stabilizer
    // method is still chosen.
    TraitRow pauli{"depolarizing", [] {
                       Circuit c(2);
                       c.h(0);
                       c.noise(Channel::depolarizing(0.1, 2), {0, 1});
                       c.measure_all();
                       return c;
                   }};
    pauli.clifford_records = pauli.clifford = false;
    pauli.dynamic = pauli.noisy = pauli.shot_by_shot = true;
    rows.push_back(pauli);
    TraitRow damping{"amplitude damping in a block", [=] {
                         return with_block([](Circuit& s) { s.noise(Channel::amplitude_damping(0.2), {1}); });
                     }};
    // Amplitude damping is not a Pauli channel. clifford_any_channel stays true while
    // clifford_for_shots and pauli_noise drop, and the trajectory method is chosen.
    damping.clifford_records = damping.clifford = damping.clifford_for_shots = damping.pauli_noise = false;
    damping.dynamic = damping.noisy = damping.shot_by_shot = true;
    damping.chosen = Method::Trajectory;
    rows.push_back(damping);
    TraitRow readout{"readout error", [] {
                         return one_qubit([](Circuit& c) {
                             c.measure(0, 0);
                             c.readout_error(ReadoutError(0.1, 0.2), 0, 0);
                         });
                     }};
    readout.clifford_records = readout.clifford = false;
    readout.dynamic = readout.noisy = readout.shot_by_shot = true;
    // A readout error marks the circuit as dynamic and noisy, and it also counts as reusing the
    // measured qubit.
    readout.reuses_measured = true;  // it names the measured qubit, as a gate would
    rows.push_back(readout);
    TraitRow reused{"measured qubit used again", [] {
                        return one_qubit([](Circuit& c) {
                            c.measure(0, 0);
                            c.x(0);
                        });
                    }};
    // Without collapsing measurements, using a measured qubit again flips only reuses_measured;
    // shot_by_shot stays false.
    reused.reuses_measured = true;
    rows.push_back(reused);
    TraitRow reused_collapse = reused;
    reused_collapse.name = "measured qubit used again, collapsing";
    // The copy's builder captures the original row by value and wraps its circuit. With collapse
    // on, the reuse makes the circuit shot by shot.
    reused_collapse.build = [=] { return collapsing(reused.build()); };
    reused_collapse.shot_by_shot = true;
    rows.push_back(reused_collapse);
    TraitRow reused_t = reused_collapse;
    reused_t.name = "measured qubit used again by a t, collapsing";
    reused_t.build = [=] {
        return collapsing(one_qubit([](Circuit& c) {
            c.measure(0, 0);
            c.t(0);
        }));
    };
    reused_t.clifford_records = reused_t.clifford = reused_t.clifford_for_shots =
        reused_t.clifford_any_channel = false;
    reused_t.chosen = Method::Trajectory;
    rows.push_back(reused_t);
    // Measuring the same qubit twice leaves every default in place, so a second measurement is not
    // counted as a reuse.
    rows.push_back({"measured twice, collapsing", [=] {
                        return collapsing(one_qubit([](Circuit& c) {
                            c.measure(0, 0);
                            c.measure(0, 1);
                        }));
                    }});
    // Left out on a circuit that reads as other tools read it, kept on one built here.
    TraitRow leading{"leading resets, collapsing", [=] {
                         Circuit c(2);
                         c.reset(0);
                         c.reset(1);
                         c.reset(0);
                         c.h(0);
                         c.cx(0, 1);
                         c.measure_all();
                         return collapsing(c);
                     }};
    // The three resets come before any gate and the lowering starts from zero, so they are
    // dropped. Only clifford_records, which reads the records themselves, sees them.
    leading.clifford_records = false;
    rows.push_back(leading);
    TraitRow late{"reset after a gate, collapsing", [=] {
                      return collapsing(one_qubit([](Circuit& c) {
                          c.h(0);
                          c.reset(0);
                      }));
                  }};
    // A reset after an h is kept, so it makes the circuit dynamic and shot by shot.
    late.clifford_records = late.clifford = false;
    late.dynamic = late.shot_by_shot = true;
    rows.push_back(late);
    return rows;
}

TEST(ProgramTraits, TableOfCircuits) {
    for (const TraitRow& row : trait_rows()) {
        const Circuit circuit = row.build();
        // Every trait is read from a from-zero lowering. is_clifford and chosen_method are given
        // only the circuit, so their agreement checks that they read the traits the same way.
        const Traits traits = internal::lower(circuit, from_zero()).traits;
        EXPECT_EQ(traits.clifford_records(), row.clifford_records) << row.name;
        EXPECT_EQ(traits.clifford, row.clifford) << row.name;
        EXPECT_EQ(traits.clifford_for_shots, row.clifford_for_shots) << row.name;
        EXPECT_EQ(traits.clifford_any_channel, row.clifford_any_channel) << row.name;
        EXPECT_EQ(traits.dynamic, row.dynamic) << row.name;
        EXPECT_EQ(traits.noisy, row.noisy) << row.name;
        EXPECT_EQ(traits.pauli_noise, row.pauli_noise) << row.name;
        EXPECT_EQ(traits.reuses_measured, row.reuses_measured) << row.name;
        EXPECT_EQ(traits.shot_by_shot(), row.shot_by_shot) << row.name;
        EXPECT_EQ(is_clifford(circuit), row.clifford_records) << row.name;
        EXPECT_EQ(chosen_method(circuit), row.chosen) << row.name;
    }
}

// Where the part every shot walks on its own begins, and what may move behind it.
TEST(ProgramTraits, PrefixCutAndQubitsUsed) {
    Circuit c(4);
    c.h(0);           // record 0
    c.x(2);           // 1
    c.cx(0, 1);       // 2
    c.h(2);           // 3: the last record on qubit 2 before its measurement
    c.x(3);           // 4
    c.measure(2, 0);  // 5: the prefix ends here
    c.reset(0);
    // Lowered with default options: the reset after the measurement is kept, giving seven records.
    const Program program = internal::lower(c);
    const Traits& traits = program.traits;
    EXPECT_EQ(traits.prefix_record, 5u);
    // prefix_record is 5, the first measurement record, and prefix_end maps it to its first
    // instruction through record_start.
    EXPECT_EQ(traits.prefix_end, program.record_start[5]);
    // early_cut is 4, one past record 3, which is the last record on the measured qubit 2 before
    // the measurement.
    EXPECT_EQ(traits.early_cut, 4u);
    // For each qubit, the first record that names it: qubit 0 at record 0, qubit 1 at the cx
    // (record 2), qubit 2 at record 1, and qubit 3 at record 4.
    EXPECT_EQ(traits.first_named, (std::vector<std::size_t>{0, 2, 1, 4}));
    ASSERT_EQ(program.records(), 7u);
    // record_start has one entry per record plus a closing one. Here each record lowers to exactly
    // one instruction, so it counts 0 to 7.
    EXPECT_EQ(program.record_start, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    // A block holding a reset ends the prefix at the block; without one there is no prefix end.
    Circuit with_reset(1);
    with_reset.reset(0);
    Circuit outer(2);
    outer.h(1);
    outer.append(with_reset, {0}, "r");
    outer.h(0);
    // The h is record 0 and the block with the reset is record 1. The prefix therefore ends at
    // record 1, whose first instruction is also 1.
    EXPECT_EQ(internal::lower(outer).traits.prefix_record, 1u);
    EXPECT_EQ(internal::lower(outer).traits.prefix_end, 1u);
    Circuit plain(1);
    plain.h(0);
    plain.h(0);
    // With no prefix end, both values equal the totals: two records and two instructions.
    EXPECT_EQ(internal::lower(plain).traits.prefix_record, 2u);
    EXPECT_EQ(internal::lower(plain).traits.prefix_end, 2u);
}

// ---- instructions ----

TEST(ProgramInstructions, BlocksAndConditionsAreInlinedOntoStateQubits) {
    Circuit inner(2);
    inner.cx(0, 1);
    // The existing comment says this measurement becomes a fence; the ops list below confirms that
    // it lowers to a fence, not a measure.
    inner.measure(1, 0);  // inside a block: a fence, no measurement of the register
    Circuit flip(1);
    flip.x(0);
    Circuit c(3);
    c.rz(2, 0.25);
    c.append(inner, {2, 0}, "b");
    c.measure(0, 1);
    c.conditioned({1}, 1, flip, {1});
    c.probe("p");
    const Program program = internal::lower(c);
    using Op = Instruction::Op;
    // The block expands to edge, cx, fence, edge (instructions 1 to 4). The condition sits at 6,
    // followed by the x it guards at 7.
    const std::vector<Op> ops = {Op::gate,    Op::block_edge, Op::gate, Op::fence, Op::block_edge,
                                 Op::measure, Op::condition,  Op::gate, Op::probe};
    ASSERT_EQ(program.size(), ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(program[i].op, ops[i]) << i;
    EXPECT_EQ(program[0].angles, std::vector<double>{0.25});
    // The inner cx(0, 1) is mapped through the block's qubit list {2, 0}.
    EXPECT_EQ(program[2].qubits, (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(program[5].qubits, std::vector<std::size_t>{0});
    EXPECT_EQ(program[5].clbit, 1u);
    EXPECT_EQ(program[6].bits, std::vector<std::size_t>{1});
    EXPECT_EQ(program[6].value, 1u);
    // skip is 1, the number of instructions that flip lowers to.
    EXPECT_EQ(program[6].skip, 1u);
    EXPECT_EQ(program[7].qubits, std::vector<std::size_t>{1});
    EXPECT_EQ(program[8].label, "p");
    // Only the top-level measurement (qubit 0 into clbit 1) is listed; the one inside the block is
    // not.
    EXPECT_EQ(program.measurements, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
    // Records start at instructions 0, 1, 5, 6 and 8, with 9 closing. The block spans four
    // instructions and the condition spans two.
    EXPECT_EQ(program.record_start, (std::vector<std::size_t>{0, 1, 5, 6, 8, 9}));
}

// Noise arrives as data: equal records share one channel, a Pauli channel carries its cumulative
// probabilities, and a program outlives the circuit it was lowered from.
TEST(ProgramInstructions, ChannelsAreDataThatOutliveTheCircuit) {
    // Declared outside the inner scope, so the program is still read after the circuit it came
    // from has been destroyed.
    Program program;
    {
        Circuit c(2);
        c.noise(Channel::bit_flip(0.25), {1});
        c.noise(Channel::amplitude_damping(0.5), {0});
        c.noise(Channel::bit_flip(0.25), {0});
        c.measure(1, 0);
        c.readout_error(ReadoutError(0.125, 0.375), 1, 0);
        program = internal::lower(c);
    }
    ASSERT_EQ(program.size(), 5u);
    // The two equal bit_flip records point to one shared channel.
    EXPECT_EQ(program[0].channel, program[2].channel);
    // Cumulative weights: 0.75 for no flip, then 1.0 once the flip's 0.25 is added, with nothing
    // added after.
    EXPECT_EQ(program[0].weights, (std::vector<double>{0.75, 1.0, 1.0, 1.0}));
    // Amplitude damping has no Pauli weights and carries two Kraus matrices instead.
    EXPECT_TRUE(program[1].weights.empty());
    EXPECT_EQ(program[1].channel->kraus_matrices().size(), 2u);
    EXPECT_EQ(program[4].op, Instruction::Op::readout);
    // The readout instruction carries the two error probabilities exactly as given.
    EXPECT_EQ(program[4].weights, (std::vector<double>{0.125, 0.375}));
    internal::add_matrices(program);
    // add_matrices gives the noise instruction no matrix.
    EXPECT_TRUE(program[0].matrix.empty());
}

TEST(ProgramInstructions, MatricesAreTheCatalogs) {
    Circuit c(2);
    c.cp(1, 0, 0.5);
    Program program = internal::lower(c);
    internal::add_matrices(program);
    Gate gate = record(GateKind::cp, {1, 0}, {0.5});
    // The gate's matrix is the catalog's matrix for the same record, with the qubit order kept as
    // written (1, 0).
    EXPECT_EQ(program[0].matrix, internal::catalog_matrix(gate));
}

// ---- refusals ----

// Every refusal keeps the first malformed record and lets the walk go on: the instructions before
// it stay usable (the stepper runs them) and the traits still describe every record.
TEST(ProgramRefusals, MessagesNameTheCallersPart) {
    Circuit pair(2);
    pair.cx(0, 1);
    auto sub = std::make_shared<const Circuit>(pair);
    Circuit loop(1);
    // The aliasing shared_ptr constructor with an empty owner points the block at loop itself
    // without owning it. This builds the self-containing case without an ownership cycle.
    loop.add(Gate{GateKind::block,
                  {0},
                  "loop",
                  std::shared_ptr<const Circuit>(std::shared_ptr<const Circuit>(), &loop),
                  0,
                  {}});
    // A conditioned record that carries angles but has no operation to run.
    Gate bad_condition = record(GateKind::conditioned, {0}, {1.0, 0.0});
    Gate bad_noise = record(GateKind::noise, {0}, {0.0});
    const struct {
        const char* name;
        Gate gate;
        std::string message;  // with the prefix "p: "
    } cases[] = {
        {"short cx", record(GateKind::cx, {1}), "p: a cx gate needs 2 qubits, got 1"},
        {"no angle", record(GateKind::rz, {0}), "p: a rz gate needs 1 angles, got 0"},
        {"short reset", record(GateKind::reset, {}), "p: a reset gate needs 1 qubits, got 0"},
        {"null block", Gate{GateKind::block, {0}, "b", nullptr, 0, {}}, "p: block 'b' has no sub-circuit"},
        {"short block", Gate{GateKind::block, {2}, "b", sub, 0, {}},
         "p: block 'b' lists 1 qubits but its sub-circuit has 2"},
        {"conditioned without operation", bad_condition, "p: a conditioned record is malformed"},
        {"noise record", bad_noise, "vorn: a noise record is malformed"},
    };
    // Each bad gate is record 1, placed between an h and a t. The refusal names record 1, and only
    // the h has been lowered before it.
    for (const auto& c : cases) {
        Circuit circuit(3);
        circuit.h(0);
        circuit.add(c.gate);
        circuit.t(1);
        const Program program = internal::lower(circuit);
        ASSERT_TRUE(program.refusal.has_value()) << c.name;
        EXPECT_EQ(program.refusal->record, 1u) << c.name;
        EXPECT_EQ(program.record_start[1], 1u) << c.name;
        // Lowering keeps walking after the refusal, so the trailing t still clears clifford.
        EXPECT_FALSE(program.traits.clifford) << c.name;
        expect_error<std::invalid_argument>(
            [&] { internal::require_sound(program, "p: ", internal::Measurements::ignored); }, c.message);
    }
    // The self-reference is found as a refusal of the loop circuit, not by recursing without end.
    const Program cycle = internal::lower(loop);
    ASSERT_TRUE(cycle.refusal.has_value());
    EXPECT_EQ(cycle.refusal->message("p: "), "p: block 'loop' contains itself");
    EXPECT_FALSE(cycle.traits.clifford_for_shots);
}

TEST(ProgramRefusals, MeasurementsAndCallersRefusals) {
    Circuit c(2);
    c.cx(0, 1);
    c.add(record(GateKind::cx, {0}));
    c.add(record(GateKind::measure, {}));
    const Program program = internal::lower(c);
    using internal::Measurements;
    // With two malformed records, require_sound reports the first one (the cx) whichever
    // Measurements mode is given.
    expect_error<std::invalid_argument>(
        [&] { internal::require_sound(program, "p: ", Measurements::ignored); },
        "p: a cx gate needs 2 qubits, got 1");
    expect_error<std::invalid_argument>(
        [&] { internal::require_sound(program, "p: ", Measurements::in_order); },
        "p: a cx gate needs 2 qubits, got 1");
    // require_sound_measurements uses its own "simulate: " prefix and reports the malformed
    // measure record.
    expect_error<std::invalid_argument>([&] { internal::require_sound_measurements(program); },
                                        "simulate: a measure gate needs 1 qubits, got 0");

    Circuit noisy(1);
    noisy.h(0);
    noisy.noise(Channel::bit_flip(0.1), {0});
    internal::Lowering single_state;
    single_state.single_state = true;
    // A single-state lowering refuses noise. The refusal is not nested, and the traits still
    // record the noise.
    const Program refused = internal::lower(noisy, single_state);
    ASSERT_TRUE(refused.refusal.has_value());
    EXPECT_EQ(refused.refusal->message("q: "),
              "q: a circuit with noise (channels or readout errors) has no single final state; simulate it "
              "shot by shot (vorn.simulate(c, method=\"trajectory\"))");
    EXPECT_FALSE(refused.refusal->nested);
    EXPECT_TRUE(refused.traits.noisy);

    // A caller's qubit map is checked entry by entry.
    Circuit two(2);
    two.cx(0, 1);
    const std::vector<std::size_t> short_map = {0};
    const std::vector<std::size_t> high_map = {0, 5};
    const std::vector<std::size_t> folded_map = {1, 1};
    // The map is checked entry by entry. A one-entry map has nothing for qubit 1, entry 5 falls
    // outside a 3-qubit state, and {1, 1} maps two qubits onto one.
    EXPECT_EQ(internal::lower(two, mapped(short_map, 3)).refusal->message("p: "),
              "vorn: qubit index 1 has no entry in a qubit map of 1 entries");
    EXPECT_EQ(internal::lower(two, mapped(high_map, 3)).refusal->message("p: "),
              "vorn: qubit index 5 is out of range for a 3-qubit state");
    EXPECT_EQ(internal::lower(two, mapped(folded_map, 3)).refusal->message("p: "),
              "vorn: a gate cannot act on qubit 1 more than once");
}

// ---- non-finite angles ----

// A NaN or infinite angle is refused only by the calls that ask (the lowering's flag, set by the
// trajectory and density-matrix methods and by RunOptions::finite_angles), at the first angle the
// gate's kind reads, with the top-level record that is or holds the gate.
TEST(ProgramNonFiniteAngles, RefusedWhereAskedWithTheRecordNamed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Circuit bad_rx(1);
    bad_rx.rx(0, nan);
    const struct {
        const char* name;
        std::function<void(Circuit&)> add;
        std::string message;
    } cases[] = {
        {"top level", [&](Circuit& c) { c.rx(0, nan); },
         "simulate: record 2 (rx) has the non-finite angle nan; every gate angle must be a finite number"},
        {"u, one bad angle of three", [&](Circuit& c) { c.u(1, 0.5, -inf, 0.25); },
         "simulate: record 2 (u) has the non-finite angle -inf; every gate angle must be a finite number"},
        {"in a block", [&](Circuit& c) { c.append(bad_rx, {1}, "b"); },
         "simulate: record 2 (block): its rx gate has the non-finite angle nan; every gate angle must be a "
         "finite number"},
        {"conditioned", [&](Circuit& c) { c.conditioned({0}, 1, bad_rx, {0}); },
         "simulate: record 2 (conditioned): its rx gate has the non-finite angle nan; every gate angle must "
         "be a finite number"},
        {"two-qubit gate", [&](Circuit& c) { c.rzz(0, 1, inf); },
         "simulate: record 2 (rzz) has the non-finite angle inf; every gate angle must be a finite number"},
    };
    internal::Lowering finite = from_zero();
    finite.finite_angles = true;
    RunOptions asked;
    asked.finite_angles = true;
    // Records are h (0), measure (1), the bad record (2) and a final measure. This is why every
    // message names record 2.
    for (const auto& c : cases) {
        Circuit circuit(2);
        circuit.h(0);
        circuit.measure(0, 0);
        c.add(circuit);
        circuit.measure(1, 1);
        // Without finite_angles no refusal is stored. With it, lower throws straight away.
        EXPECT_FALSE(internal::lower(circuit, from_zero()).refusal.has_value()) << c.name;
        expect_error<std::invalid_argument>([&] { internal::lower(circuit, finite); }, c.message);
        // Trajectory and density-matrix methods refuse without being asked, and the others refuse
        // once RunOptions asks.
        for (const Method method : {Method::Trajectory, Method::DensityMatrix})
            expect_error<std::invalid_argument>([&] { vorn::simulate(circuit, method); }, c.message);
        for (const Method method : {Method::Auto, Method::StateVector, Method::Trajectory})
            expect_error<std::invalid_argument>([&] { vorn::simulate(circuit, method, asked); }, c.message);
        expect_error<std::invalid_argument>([&] { make_trajectory_simulation(circuit); }, c.message);
        expect_error<std::invalid_argument>([&] { make_density_matrix_simulation(circuit); }, c.message);
        std::mt19937 engine(1);
        expect_error<std::invalid_argument>([&] { vorn::sample(circuit, engine, Method::Trajectory); },
                                            c.message);
    }
    // Finite angles pass, and the other methods take the angle as it is unless asked.
    Circuit fine(1);
    // Angles up to 1e308 are finite, so they pass the check.
    fine.u(0, 1e308, -1e308, 0.0);
    EXPECT_NO_THROW(internal::lower(fine, finite));
    Circuit plain(1);
    plain.rx(0, nan);
    plain.measure(0, 0);
    // The state-vector method takes a NaN angle as it is, and chosen_method still picks it.
    EXPECT_NO_THROW(vorn::simulate(plain, Method::StateVector));
    EXPECT_EQ(vorn::chosen_method(plain), Method::StateVector);
}

// ---- leading resets ----

TEST(ProgramLeadingResets, LeftOutOnlyBeforeAnythingActsAndFromZero) {
    // Record 0 and the reset of qubit 1 come before anything acts, the barrier not counting. The
    // resets after the h and after the measurement are kept.
    Circuit c(3);
    c.reset(0);
    c.barrier({1}, "");
    c.reset(1);  // a barrier does not act
    c.h(2);
    c.reset(2);  // after a gate: kept
    c.measure(0, 0);
    c.reset(0);  // after a measurement: kept
    c.set_measurements_collapse(true);
    const Program program = internal::lower(c, from_zero());
    EXPECT_EQ(program.traits.dropped_resets, 2u);
    std::size_t resets = 0;
    for (const Instruction& instruction : program) resets += instruction.op == Instruction::Op::reset;
    EXPECT_EQ(resets, 2u);
    // The dropped record 0 lowers to no instruction, so its start equals the next record's start.
    EXPECT_EQ(program.record_start[1], program.record_start[0]);  // record 0 left no instruction
    // Not from |0...0>, or on a circuit built here, every reset stays.
    EXPECT_EQ(internal::lower(c).traits.dropped_resets, 0u);
    c.set_measurements_collapse(false);
    // Turning collapse off also keeps every reset, even when lowering from zero.
    EXPECT_EQ(internal::lower(c, from_zero()).traits.dropped_resets, 0u);
}

}  // namespace
}  // namespace vorn
