#pragma once

#include "vorn/circuit.h"

namespace vorn::internal {

// The unitary kinds the stabilizer tableau can evolve. Every other unitary kind is non-Clifford
// whatever its angles: the test looks at kinds only.
inline bool is_clifford_gate(GateKind kind) {
    switch (kind) {
        case GateKind::h:
        case GateKind::x:
        case GateKind::y:
        case GateKind::z:
        case GateKind::s:
        case GateKind::sdg:
        case GateKind::cx:
        case GateKind::cy:
        case GateKind::cz:
        case GateKind::swap:
            return true;
        default:
            return false;
    }
}

// Records that leave the state alone: measurements are read at the end, barriers and probes only
// mark places.
inline bool leaves_state_alone(GateKind kind) {
    return kind == GateKind::measure || kind == GateKind::barrier || kind == GateKind::probe;
}

}  // namespace vorn::internal
