#include <cstddef>
#include <vector>

#include "circuit/gate_catalog.h"
#include "program/program.h"

namespace vorn::internal {

// The catalog's matrices, the very entries the state-vector kernels use, for the back ends that
// apply a gate as a matrix (shots, the density matrix). The state-vector runner does without.
void add_matrices(Program& program) {
    for (Instruction& instruction : program.instructions) {
        if (instruction.op != Instruction::Op::gate) continue;
        const GateInfo* info = gate_info(instruction.kind);
        if (info == nullptr || info->matrix == nullptr) continue;
        const std::size_t dim = std::size_t{1} << info->n_qubits;
        instruction.matrix.assign(dim * dim, Amplitude{});
        info->matrix(*info, instruction.angles.data(), instruction.matrix.data());
    }
}

}  // namespace vorn::internal
