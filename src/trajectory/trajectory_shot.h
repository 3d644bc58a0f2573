#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "program/instruction.h"
#include "vorn/statevector.h"

// A shot holds only the qubits that can differ from a fixed classical value: a qubit no gate has
// touched yet is |0> and stays out of the state until its first gate; a measured or reset qubit is
// |outcome> (or |0>) and leaves the state at once, coming back at its next gate. Each qubit in the
// state has a slot (a bit of the amplitude index); the others keep their value. Teleportation
// chains, syndrome rounds and qubit reuse then walk a few qubits' worth of amplitudes however wide
// the circuit is.
namespace vorn::internal {

struct ShotState {
    State state;                                   // 2^(slots) amplitudes over the qubits in `qubit_at`
    std::vector<std::size_t> qubit_at;             // the qubit of each slot
    std::vector<std::size_t> slot_of;              // per qubit, its slot, or `absent`
    std::vector<std::uint8_t> value;               // per qubit out of the state, its value
    static constexpr std::size_t absent = ~std::size_t{0};
};

// The state after the prefix with every qubit that is still |0> taken out. Qubit j of `state` is
// qubit qubits[j] of a circuit of n_qubits; the circuit's other qubits are |0>.
ShotState compact_start(const State& state, const std::vector<std::size_t>& qubits, std::size_t n_qubits);

// At most how many qubits a shot's state holds: gates bring qubits in, and only measurements and
// resets that every shot runs (those outside conditions) are counted as taking them out.
std::size_t most_qubits_held(const std::vector<Instruction>& steps, const ShotState& start);

// One shot: `work` starts as a copy of the compact start and is carried through the steps (a
// shot's steps, see shot_steps.h, their gates with matrices) on the calling thread alone, gates
// through the state vector's kernels with the inline policy, with slots for qubits; the
// classical register is written to `row` (zeroed by the caller). A measurement of a qubit in the state draws
// r from `engine` (two outputs, as every Born-rule draw does), reads 1 when r < P(1), and collapses the state
// there; a reset measures without writing the register and returns the qubit to |0>. A qubit out of the state
// has a certain outcome, so measuring or resetting it draws nothing.
void run_trajectory(const std::vector<Instruction>& steps, ShotState& work, std::mt19937& engine,
                    std::uint8_t* row);

}  // namespace vorn::internal
