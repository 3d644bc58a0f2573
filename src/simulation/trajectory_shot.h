#pragma once

#include <cstdint>
#include <random>

#include "simulation/trajectory_program.h"
#include "vorn/statevector.h"

namespace vorn::internal {

// One shot: `work` (already a copy of the state after the program's prefix) is carried through
// the steps on the calling thread alone, and the classical register is written to `row`
// (program.n_clbits bytes, zeroed by the caller). A measurement draws r from `engine` (two outputs,
// as every Born-rule draw does), reads 1 when r < P(1), and collapses the state there; a reset
// measures without writing the register and returns the qubit to |0>.
void run_trajectory(const TrajectoryProgram& program, State& work, std::mt19937& engine, std::uint8_t* row);

}  // namespace vorn::internal
