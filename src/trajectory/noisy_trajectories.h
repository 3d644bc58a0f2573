#pragma once

#include <memory>

#include "program/program.h"
#include "vorn/simulation.h"

namespace vorn::internal {

// The trajectory simulation of a noisy circuit (see noisy_backend.cc), from its checked program
// whose gates carry their matrices.
std::unique_ptr<Simulation> make_noisy_simulation(Program&& program);

}  // namespace vorn::internal
