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
// Two planners, and the cost by which plan_wide picks the cheaper of their plans: passes over the
// state weighted by what a pass of each kind costs on the kernels here (a dense pass on 4 qubits
// about 1.5 single-gate passes, each further qubit doubling the arithmetic). The first keeps
// program order (open blocks on disjoint qubits, diagonal runs of any width); the second grows
// blocks from the gate graph, taking gates ahead of program order where no earlier gate on their
// qubits stands in the way (no diagonal runs), which fills blocks far better on layered circuits.
std::vector<WideStep> plan_wide(const Program& program, std::size_t block_qubits);
std::vector<WideStep> plan_in_program_order(const Program& program, std::size_t block_qubits);
std::vector<WideStep> plan_by_closure(const Program& program, std::size_t block_qubits);
double plan_cost(const std::vector<WideStep>& plan);

// Executes plan_wide's plan on the state.
void run_wide(State& state, const Program& program, ProbeList* probes, const RunOptions& options);

// Executes a plan of the program.
void run_plan(State& state, const Program& program, const std::vector<WideStep>& plan, ProbeList* probes);

}  // namespace vorn::internal
