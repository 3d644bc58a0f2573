#pragma once

#include <cstddef>
#include <vector>

#include "statevector/program.h"
#include "vorn/statevector.h"

namespace vorn::internal {

// One pass of a wide-fusion plan.
struct WideStep {
    enum class Kind {
        gate,      // one record, through its own kernel
        dense,     // a dense matrix on `qubits` (local bit m = qubits[m])
        diagonal,  // a run of diagonal records, on any number of qubits
        probe,     // capture the state
    };
    Kind kind;
    std::vector<std::size_t> qubits;
    std::vector<std::size_t> instructions;  // indices into the program, in the order they apply
};

// Plans a lowered program: gates move past gates on other qubits into dense blocks of at most
// `block_qubits` qubits; a diagonal gate that does not fit a dense block joins the one open run of
// diagonal gates, which any number of qubits may share. Fences and probes close everything.
std::vector<WideStep> plan_wide(const Program& program, std::size_t block_qubits);

// Executes plan_wide's plan on the state.
void run_wide(State& state, const Program& program, ProbeList* probes, const RunOptions& options);

}  // namespace vorn::internal
