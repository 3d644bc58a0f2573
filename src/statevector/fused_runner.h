#pragma once

#include "statevector/loop_policy.h"
#include "statevector/program.h"
#include "vorn/statevector.h"

// The exact rule over a lowered program, behind apply_circuit's Fusion::Exact: consecutive gates
// that stay on the qubits of the group's first gate become one pass, and every result is fixed to
// the last bit. Callers that hold a program already (a shot, which passes the inline policy) run it
// here without lowering the circuit again.
namespace vorn::internal {

// Block edges, probes and fences close the group, so nothing fuses across them. Probe captures are
// appended to `probes` when it is not null.
void run_exact(State& state, const Program& program, ProbeList* probes,
               LoopPolicy loops = LoopPolicy::pool());

}  // namespace vorn::internal
