#pragma once

#include <cstddef>
#include <vector>

#include "statevector/loop_policy.h"
#include "statevector/product_start.h"
#include "statevector/program.h"
#include "vorn/statevector.h"

// Wide fusion, behind apply_circuit's Fusion::Wide: a planner turns a lowered program into passes
// over the state (dense blocks of several qubits, runs of diagonal gates), and the runner executes
// the plan with the kernels. Two planners (wide_order_planner.cc, wide_closure_planner.cc) and the
// runner (wide_runner.cc), which also picks the cheaper of the two plans.
namespace vorn::internal {

// One pass of a wide-fusion plan.
struct WideStep {
    enum class Kind {
        gate,      // one record, through its own kernel
        dense,     // a dense matrix on `qubits` (local bit m = qubits[m])
        diagonal,  // a run of diagonal records, on any number of qubits
        probe,     // capture the state
        fence,     // a measurement or a barrier: no step is moved across it (no instructions)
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

// The matrix of a dense step, row-major over step.qubits (local bit m = qubits[m]), and the terms
// of a diagonal step, as the runner applies them.
std::vector<Amplitude> block_matrix(const Program& program, const WideStep& step);
std::vector<DiagonalTerm> diagonal_terms(const Program& program, const WideStep& step);

// From |0...0>, the first steps on untouched qubits written at once as a product state: the steps
// covered, and the factors and split for write_product_state (no factors: no product start).
struct ProductStart {
    std::vector<bool> covered;
    std::vector<ProductFactor> factors;
    std::size_t split = 0;
};
ProductStart plan_product_start(const Program& program, const std::vector<WideStep>& plan, std::size_t n);

// The steps not `done`, in the order run_plan applies them to a double state of n qubits. Runs that
// run_plan takes chunk by chunk give every amplitude the products that applying their blocks one
// by one in this order gives.
std::vector<std::size_t> execution_order(const std::vector<WideStep>& plan, const std::vector<bool>& done,
                                         std::size_t n, std::size_t chunk_qubits);

// Executes plan_wide's plan on the state, each kernel's loop where `loops` says. With `from_zero`
// the caller vouches that the state is |0...0>: the first steps may then be written at once as a
// product state.
void run_wide(State& state, const Program& program, ProbeList* probes, const RunOptions& options,
              bool from_zero = false, LoopPolicy loops = LoopPolicy::pool());

// Runs of dense blocks go chunk by chunk, chunks of this many qubits (2^16 amplitudes, 1 MiB:
// half the second-level cache of the machines measured), each chunk taking a whole run of blocks.
inline constexpr std::size_t wide_chunk_qubits = 16;

// The trips to memory run_plan makes for the plan on a double state of n qubits: a run of chunked
// blocks is one.
std::size_t memory_trips(const std::vector<WideStep>& plan, std::size_t n,
                         std::size_t chunk_qubits = wide_chunk_qubits);

// Executes a plan of the program (`from_zero` as for run_wide). Dense blocks of 4 to 6 qubits are
// gathered, where the plan's order on each qubit allows, into runs whose qubits all lie within the
// lowest `chunk_qubits` qubits, or (on a double state) within the top ones and the lowest six (0: no
// runs); a run goes chunk by chunk, one trip to memory, when the state has at least 8 chunks.
void run_plan(State& state, const Program& program, const std::vector<WideStep>& plan, ProbeList* probes,
              bool from_zero = false, std::size_t chunk_qubits = wide_chunk_qubits,
              LoopPolicy loops = LoopPolicy::pool());

}  // namespace vorn::internal
