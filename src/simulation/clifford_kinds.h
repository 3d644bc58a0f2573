#pragma once

#include "circuit/gate_catalog.h"
#include "vorn/circuit.h"

namespace vorn::internal {

// The unitary kinds the stabilizer tableau can evolve: those that are Clifford for every angle.
// Every other unitary kind is non-Clifford whatever its angles: the test looks at kinds only.
inline bool is_clifford_gate(GateKind kind) {
    const GateInfo* info = gate_info(kind);
    return info != nullptr && info->matrix != nullptr && info->clifford;
}

}  // namespace vorn::internal
