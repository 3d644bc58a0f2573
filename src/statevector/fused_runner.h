#pragma once

#include "statevector/loop_policy.h"
#include "statevector/program.h"
#include "vorn/statevector.h"

// The exact rule over a lowered program, behind apply_circuit's Fusion::Exact: consecutive gates
// that stay on the qubits of the group's first gate become one pass, and every result is fixed to
// the last bit. Callers that hold a program already (the stepper, a record at a time; the shot back
// ends, the prefix every shot shares) run it here without lowering the circuit again.
namespace vorn::internal {

// Instructions [first, last) of a program without resets, conditions and noise (the runner's
// lowering refuses them). Block edges, probes, fences and measurements close the group, so nothing
// fuses across them. Probe captures are appended to `probes` when it is not null.
void run_exact(State& state, const Instruction* first, const Instruction* last, ProbeList* probes,
               LoopPolicy loops = LoopPolicy::pool());
void run_exact(State& state, const Program& program, ProbeList* probes,
               LoopPolicy loops = LoopPolicy::pool());

// A whole program with the chosen fusion. With `from_zero` the caller vouches that the state is
// |0...0>: wide fusion may then write its first blocks at once as a product state.
void run_program(State& state, const Program& program, ProbeList* probes, const RunOptions& options,
                 bool from_zero);

}  // namespace vorn::internal
