#pragma once

#include <stdexcept>

#include "circuit/messages.h"
#include "vorn/circuit.h"

// Every call that needs numbers (the lowering behind each simulation, the OpenQASM writers, which
// have no free parameters to write) asks this first, so a circuit with a free parameter is refused
// in one way everywhere: std::invalid_argument naming the first of circuit.parameters().
namespace vorn::internal {

inline void require_bound(const Circuit& circuit) {
    if (!circuit.parameters().empty())
        throw std::invalid_argument(unbound_parameter_message(circuit.parameters().front().name));
}

}  // namespace vorn::internal
