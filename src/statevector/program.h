#pragma once

#include <cstddef>
#include <vector>

#include "program/program.h"
#include "vorn/statevector.h"

// The state-vector runner's side of the lowered program (program/program.h): the runners plan over
// its instructions (the exact rule, wide fusion) and then execute the plan on a state. Only
// programs without resets, conditions and noise get here: those mean something only shot by shot.
namespace vorn::internal {

// The lowering of apply_circuit: circuit qubit j is state qubit qubit_map[j] of an n_qubits-qubit
// state. Every malformed record, and every reset, conditioned operation and noise record, is
// refused ("vorn: ") before anything is returned.
Program lower(const Circuit& circuit, const std::vector<std::size_t>& qubit_map, std::size_t n_qubits);

// The lowering of the calls that keep one state from |0...0> (run, the probes, the stepper, the
// state-vector simulation), resets, conditioned operations and noise refused; the refusal is kept
// in the program for the caller to raise with its own prefix.
Program lower_single_state(const Circuit& circuit);

// The qubit count of a state whose size is a power of two; refuses any other size.
std::size_t state_qubit_count(const State& state);

}  // namespace vorn::internal
