#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "simulation/clifford_kinds.h"
#include "simulation/messages.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

// Clifford gates by kind, for any tableau with the gate methods h, x, y, z, s, sdg, cx, cy, cz and
// swap (the tableau by qubit of whole-circuit runs, the inverse tableau of shot-by-shot runs). What a
// kind does is its catalog row's tableau action, so a new Clifford kind needs nothing here.
namespace vorn::internal {

template <class T>
void apply_tableau_step(T& t, TableauOp op, std::size_t a, std::size_t b) {
    switch (op) {
        case TableauOp::h:
            t.h(a);
            return;
        case TableauOp::s:
            t.s(a);
            return;
        case TableauOp::sdg:
            t.sdg(a);
            return;
        case TableauOp::x:
            t.x(a);
            return;
        case TableauOp::y:
            t.y(a);
            return;
        case TableauOp::z:
            t.z(a);
            return;
        case TableauOp::cx:
            t.cx(a, b);
            return;
        case TableauOp::cy:
            t.cy(a, b);
            return;
        case TableauOp::cz:
            t.cz(a, b);
            return;
        case TableauOp::swap:
            t.swap(a, b);
            return;
    }
}

// Applies a Clifford kind's tableau action; qubits[i] is the tableau qubit of the record's i-th
// qubit. Every other kind is refused.
template <class T>
void apply_clifford_kind(T& t, GateKind kind, const std::size_t* qubits) {
    if (!is_clifford_gate(kind)) throw std::invalid_argument(non_clifford_message);
    for (const TableauStep& step : gate_info(kind)->tableau) apply_tableau_step(t, step.op, qubits[step.a], qubits[step.b]);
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
        std::array<std::size_t, max_gate_qubits> qubits{};
        for (std::size_t i = 0; i < gate_info(gate.kind)->n_qubits; ++i) qubits[i] = qubit_map[gate.qubits[i]];
        apply_clifford_kind(t, gate.kind, qubits.data());
    }
    open.pop_back();
}

}  // namespace vorn::internal
