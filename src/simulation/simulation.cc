#include "vorn/simulation.h"

namespace vorn {

Simulation::~Simulation() = default;

}  // namespace vorn
