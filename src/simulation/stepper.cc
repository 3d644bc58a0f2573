#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "program/program.h"
#include "statevector/fused_runner.h"
#include "statevector/program.h"
#include "vorn/simulation.h"

namespace vorn {

// The circuit is lowered once, at construction; a step runs the instructions of one top-level
// record. A top-level gate is a group of its own and so runs through its own kernel (no fusion
// across steps); a block is one step, run with fusion inside and without capturing its probes.
Stepper::Stepper(Circuit circuit)
    : circuit_(std::move(circuit)),
      state_(zero_state(circuit_.n_qubits())),
      gate_count_(circuit_.dag().nodes.size()),
      program_(std::make_shared<const internal::Program>(internal::lower_single_state(circuit_))) {}

void Stepper::reset() {
    State fresh = zero_state(circuit_.n_qubits());
    state_ = std::move(fresh);
    position_ = 0;
}

// A record the stepper cannot run (hand-built records that break the builder's invariants, and
// resets, conditioned operations and noise, which have no single outcome) is refused before the
// state is touched; inside a block, as the block's run refuses it.
bool Stepper::step() {
    if (position_ == gate_count_) return false;
    const internal::Program& program = *program_;
    if (program.refusal && program.refusal->record == position_)
        throw std::invalid_argument(
            program.refusal->message(program.refusal->nested ? "vorn: " : "stepper: "));
    const internal::Instruction* instructions = program.instructions.data();
    internal::run_exact(state_, instructions + program.record_start[position_],
                        instructions + program.record_start[position_ + 1], nullptr);
    ++position_;
    return true;
}

std::size_t Stepper::seek(std::size_t target) {
    const std::size_t goal = std::min(target, gate_count_);
    if (goal < position_) reset();
    while (position_ < goal) step();
    return position_;
}

ProbeRun run_with_probes(const Circuit& circuit) {
    ProbeRun result{zero_state(circuit.n_qubits()), {}};
    const internal::Program program = internal::lower_single_state(circuit);
    internal::require_sound(program, "vorn: ", internal::Measurements::ignored);
    internal::run_program(result.final, program, &result.probes, RunOptions{}, true);
    return result;
}

}  // namespace vorn
