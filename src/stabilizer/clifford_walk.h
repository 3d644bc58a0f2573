#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "circuit/gate_shape.h"
#include "simulation/clifford_kinds.h"
#include "simulation/messages.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

// Clifford gates by kind, for any tableau with the gate methods h, x, y, z, s, sdg, cx, cy, cz and
// swap (the tableau by qubit of whole-circuit runs, the inverse tableau of shot-by-shot runs).
namespace vorn::internal {

// Applies a Clifford kind on qubits a (and b for two-qubit kinds); every other kind is refused.
template <class T>
void apply_clifford_kind(T& t, GateKind kind, std::size_t a, std::size_t b) {
    switch (kind) {
        case GateKind::h:
            t.h(a);
            return;
        case GateKind::x:
            t.x(a);
            return;
        case GateKind::y:
            t.y(a);
            return;
        case GateKind::z:
            t.z(a);
            return;
        case GateKind::s:
            t.s(a);
            return;
        case GateKind::sdg:
            t.sdg(a);
            return;
        case GateKind::cx:
            t.cx(a, b);
            return;
        case GateKind::cy:
            t.cy(a, b);
            return;
        case GateKind::cz:
            t.cz(a, b);
            return;
        case GateKind::swap:
            t.swap(a, b);
            return;
        case GateKind::id:
            return;
        // sx is h s h up to a global phase, which a tableau does not keep; sxdg likewise.
        case GateKind::sx:
            t.h(a);
            t.s(a);
            t.h(a);
            return;
        case GateKind::sxdg:
            t.h(a);
            t.sdg(a);
            t.h(a);
            return;
        // Not Clifford, or not gates at all.
        case GateKind::t:
        case GateKind::tdg:
        case GateKind::rx:
        case GateKind::ry:
        case GateKind::rz:
        case GateKind::u:
        case GateKind::ch:
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cu:
        case GateKind::cp:
        case GateKind::ccx:
        case GateKind::cswap:
        case GateKind::measure:
        case GateKind::barrier:
        case GateKind::block:
        case GateKind::probe:
        case GateKind::reset:
        case GateKind::conditioned:
        case GateKind::noise:
        case GateKind::readout_error:
        case GateKind::rxx:
        case GateKind::rzz:
        case GateKind::csx:
        case GateKind::cu4:
        case GateKind::rccx:
        case GateKind::rc3x:
        case GateKind::c3x:
        case GateKind::c3sqrtx:
        case GateKind::c4x:
            break;
    }
    throw std::invalid_argument(non_clifford_message);
}

// Evolves the tableau through the circuit's records in order; circuit qubit j is tableau qubit
// qubit_map[j]. Hand-built records that would be read past their qubit list, a block without a
// sub-circuit and a block that (through a hand-made cycle) contains itself are refused rather than
// followed; `open` holds the circuits being walked. Measurements, barriers and probes are passed
// over (the caller reads measurements at the end).
template <class T>
void apply_clifford(T& t, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                    std::vector<const Circuit*>& open, const char* prefix) {
    open.push_back(&circuit);
    for (const DagNode& node : circuit.dag().nodes) {
        poll_interrupt();
        const Gate& gate = node.gate;
        if (leaves_state_alone(gate.kind)) continue;
        if (gate.kind == GateKind::block) {
            require_sound_block(prefix, gate, open);
            apply_clifford(t, *gate.sub, block_map(gate, qubit_map), open, prefix);
            continue;
        }
        if (!is_clifford_gate(gate.kind)) throw std::invalid_argument(non_clifford_message);
        require_gate_shape(prefix, gate);
        const std::size_t a = qubit_map[gate.qubits[0]];
        const std::size_t b = gate.qubits.size() > 1 ? qubit_map[gate.qubits[1]] : 0;
        apply_clifford_kind(t, gate.kind, a, b);
    }
    open.pop_back();
}

}  // namespace vorn::internal
