#pragma once

#include <vector>

#include "program/program.h"

// The density-matrix method's view of a lowered program: the steps that change the state or the
// register, and the tail, the measurements (and readout errors) that no quantum step follows. Those
// only read the final diagonal, so they never split the density matrix into branches.
namespace vorn::internal {

struct DensitySteps {
    std::vector<Instruction> steps;
    std::vector<Instruction> tail;  // measurements and readout errors only
};

// With `in_place` (the circuit is simulated shot by shot) every measurement acts where it stands;
// otherwise every one of the circuit's own measurements, with the readout errors on its bit, reads
// the final state and goes to the tail in circuit order. The program's gates must carry their
// matrices (add_matrices). Refuses a kind this build does not know and a classical bit outside the
// register with std::invalid_argument.
DensitySteps density_steps(Program& program, bool in_place);

}  // namespace vorn::internal
