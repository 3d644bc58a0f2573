#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "program/instruction.h"
#include "vorn/circuit.h"

// A circuit lowered once: one exhaustive walk over its records checks each of them, flattens it into
// instructions and, in the same pass, works out what the method choice and the back ends need to
// know about it (its traits). Nothing after the lowering walks the circuit again: method choice
// reads the traits, and every back end, the stepper and the probes read the instructions.
//
// A malformed record (only Circuit::add can store one) does not stop the walk: the program keeps
// the first refusal, with the top-level record that holds it, and the traits still describe every
// record's kind. Each consumer raises the refusal with its own prefix ("vorn: ", "simulate: ",
// "stepper: ", "stabilizer backend: ") before it reads an instruction, and the stepper raises it
// only when it reaches that record; is_clifford and chosen_method never raise it.
namespace vorn::internal {

inline constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

// Every fact that a nested record adds to the traits is a flag that only ever moves one way (or
// the program's first refusal): walking a sub-circuit a second time adds nothing, which lets a
// walk that only gathers traits visit each distinct sub-circuit once.
struct Traits {
    // By kind, over every record the program keeps (blocks and conditioned operations included, a
    // left-out reset not); angles never count. The whole-circuit tableau: Clifford gates,
    // measurements, barriers and probes only.
    bool clifford = true;
    // The tableau shot by shot: also conditioned Clifford operations, resets, Pauli channels and
    // readout errors.
    bool clifford_for_shots = true;
    // The same with any channel: tells a circuit the tableau refuses for its channels from one it
    // refuses for its gates.
    bool clifford_any_channel = true;
    // The same three with a gate that is Clifford at its angles counted as Clifford (a rotation by a
    // multiple of pi/2: see circuit/clifford_angles.h), so that a Clifford circuit written in a
    // hardware basis runs on the tableau too.
    bool clifford_by_angle = true;
    bool clifford_for_shots_by_angle = true;
    bool clifford_any_channel_by_angle = true;
    // Which of the two the method choice and the tableau go by (Lowering::clifford_angles): the
    // public is_clifford and chosen_method go by kind.
    bool by_angle = false;
    // Leading resets left out (see Lowering::from_zero); each is a record that is not Clifford.
    std::size_t dropped_resets = 0;

    bool dynamic = false;     // a reset, a conditioned operation, a channel or a readout error
    bool noisy = false;       // a channel or a readout error
    bool pauli_noise = true;  // every channel a Pauli channel
    // A gate, reset or block acts on a qubit after one of the circuit's own measurements of it (a
    // later measurement of the qubit alone does not count: it reads what the first one left).
    bool reuses_measured = false;
    bool measurements_collapse = false;  // the circuit's own flag

    // The top-level record where the part that every shot walks on its own begins: the first
    // measurement, or the first record that is or holds a reset, condition or noise record (the
    // record count when there is none); prefix_end is its first instruction. When that record
    // measures or resets qubit q, early_cut is one past the last record before it whose qubit list
    // names q (records from there on act on other qubits and may move behind it).
    std::size_t prefix_record = 0;
    std::size_t prefix_end = 0;
    std::size_t early_cut = 0;
    // Per qubit, the first top-level record whose qubit list names it, or npos: the qubits used.
    std::vector<std::size_t> first_named;

    // The public is_clifford: every record, left-out resets included, of a Clifford kind.
    bool clifford_records() const { return clifford && dropped_resets == 0; }
    // The Clifford traits the method choice and the tableau read: by kind, or by angle.
    bool tableau_whole() const { return by_angle ? clifford_by_angle : clifford; }
    bool tableau_shots() const { return by_angle ? clifford_for_shots_by_angle : clifford_for_shots; }
    bool tableau_any_channel() const {
        return by_angle ? clifford_any_channel_by_angle : clifford_any_channel;
    }
    // Whether measuring where a measurement stands can differ from reading them all at the end.
    bool needs_shot_by_shot() const { return dynamic || reuses_measured; }
    // Whether the circuit means its shots simulated one by one: always for resets, conditions and
    // noise; for a measured qubit used again only when the circuit says its measurements collapse.
    bool shot_by_shot() const { return dynamic || (measurements_collapse && reuses_measured); }
};

// A record that cannot be simulated, found while lowering.
struct Refusal {
    std::size_t record = 0;  // the top-level record that is or holds it
    std::string text;
    bool prefixed = false;  // the text already names the part that refuses it
    bool nested = false;    // it sits inside a block or conditioned operation

    std::string message(const std::string& prefix) const { return prefixed ? text : prefix + text; }
};

// A gate angle that depends on parameters: instructions[instruction].angles[angle] is
// evaluate_affine(constant, coefficients, values of `parameters`), the parameters given by their
// index in the circuit's parameters().
struct AngleSlot {
    std::size_t instruction = 0;
    std::size_t angle = 0;
    double constant = 0.0;
    std::vector<std::size_t> parameters;
    std::vector<double> coefficients;
};

struct Program {
    std::size_t n_qubits = 0;
    std::size_t n_clbits = 0;
    std::vector<Instruction> instructions;
    // The instructions of top-level record i are [record_start[i], record_start[i + 1]).
    std::vector<std::size_t> record_start;
    // (qubit, classical bit) of each of the circuit's own measurements, in circuit order.
    std::vector<std::pair<std::size_t, std::size_t>> measurements;
    Traits traits;
    // The first malformed record, and apart from it the first of the circuit's own measurements
    // that lists no qubit (refused as "simulate: " by every consumer that reads measurements).
    std::optional<Refusal> refusal;
    std::optional<Refusal> measurement_refusal;
    // The angles that are expressions (Lowering::symbolic only), in instruction order.
    std::vector<AngleSlot> slots;

    std::size_t records() const { return record_start.empty() ? 0 : record_start.size() - 1; }
    // The instructions as a sequence, for the planners that index them.
    std::size_t size() const { return instructions.size(); }
    const Instruction& operator[](std::size_t i) const { return instructions[i]; }
    auto begin() const { return instructions.begin(); }
    auto end() const { return instructions.end(); }
};

struct Lowering {
    // Circuit qubit j is state qubit (*qubit_map)[j], each entry checked against state_qubits;
    // null: the circuit's own qubits.
    const std::vector<std::size_t>* qubit_map = nullptr;
    std::size_t state_qubits = 0;
    // The state starts as |0...0>. A reset of a qubit that nothing has acted on yet then changes
    // nothing; when the circuit says its measurements collapse (files from other tools begin with
    // such resets) it is left out, so that it does not make the circuit dynamic.
    bool from_zero = false;
    // Refuses resets, conditioned operations, channels and readout errors, which mean something
    // only shot by shot: the callers that keep one state (run, the probes, the stepper).
    bool single_state = false;
    // Throws std::invalid_argument (prefix "simulate: ") at the first gate angle, among those its
    // kind reads, that is NaN or infinite: set by the calls that promise one answer whatever the
    // method (each method would make up its own for such an angle).
    bool finite_angles = false;
    // The method choice and the tableau take a gate that is Clifford at its angles as Clifford
    // (Traits::by_angle): set by the calls that run such gates on the tableau
    // (RunOptions::clifford_angles). The state vector applies the gate as it stands either way.
    bool clifford_angles = false;
    // Gathers the traits alone: nothing is emitted, and each distinct sub-circuit is walked once
    // (see walk in lowering.cc), so the walk is linear in what the circuit stores however far its
    // blocks expand. Without it the circuit is first refused when its blocks expand it past
    // max_expanded_records (std::invalid_argument, "vorn: ").
    bool traits_only = false;
    // Takes a circuit with free parameters: each gate angle that is an expression is lowered to
    // its constant part and listed in Program::slots, for a compiled simulation to fill in at run
    // time. Without it a free parameter is refused (std::invalid_argument, circuit/bound.h).
    bool symbolic = false;
};

Program lower(const Circuit& circuit, const Lowering& lowering = {});

// How a consumer meets the refusal of one of the circuit's own measurements that lists no qubit:
// the state-vector runner and the stepper read no measurement, the shot back ends meet the records
// in circuit order (the whole-circuit back ends collect the measurements first: see
// require_sound_measurements).
enum class Measurements { ignored, in_order };

// Throws std::invalid_argument with the program's refusal, named by `prefix`.
void require_sound(const Program& program, const std::string& prefix, Measurements measurements);
// Throws std::invalid_argument with the refusal of one of the circuit's own measurements, if any.
void require_sound_measurements(const Program& program);

// Fills the matrix of every gate instruction of a known kind (see Instruction::matrix).
void add_matrices(Program& program);

}  // namespace vorn::internal
