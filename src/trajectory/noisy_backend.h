#pragma once

#include <memory>

#include "simulation/trajectory_program.h"
#include "vorn/simulation.h"

namespace vorn::internal {

// True when the program holds a channel or a readout error.
bool has_noise_steps(const TrajectoryProgram& program);

// The trajectory simulation of a noisy circuit (see noisy_backend.cc).
std::unique_ptr<Simulation> make_noisy_simulation(TrajectoryProgram program);

}  // namespace vorn::internal
