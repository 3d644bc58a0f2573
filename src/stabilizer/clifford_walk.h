#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

#include "circuit/clifford_angles.h"
#include "circuit/gate_catalog.h"
#include "program/instruction.h"
#include "simulation/clifford_kinds.h"
#include "simulation/messages.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

// Clifford gates, for any tableau with the gate methods h, x, y, z, s, sdg, cx, cy, cz and swap (the
// tableau by qubit of whole-circuit runs, the inverse tableau of shot-by-shot runs). What a kind does
// is its catalog row's tableau action, so a new Clifford kind needs nothing here; a program that goes
// by angle (Traits::by_angle) also takes the gates that are Clifford at their angles, each as the
// steps of the Clifford gate it equals up to a global phase.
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

// qubits[i] is the tableau qubit of the record's i-th qubit.
template <class T>
void apply_tableau_action(T& t, const TableauAction& action, const std::size_t* qubits) {
    for (const TableauStep& step : action) apply_tableau_step(t, step.op, qubits[step.a], qubits[step.b]);
}

// Applies a Clifford kind's tableau action. Every other kind is refused.
template <class T>
void apply_clifford_kind(T& t, GateKind kind, const std::size_t* qubits) {
    if (!is_clifford_gate(kind)) throw std::invalid_argument(non_clifford_message);
    apply_tableau_action(t, gate_info(kind)->tableau, qubits);
}

// The tableau action of a gate instruction: its kind's, or with `by_angle` that of the Clifford gate
// it is at its angles. A gate with neither is refused.
inline TableauAction clifford_action(const Instruction& gate, bool by_angle) {
    if (is_clifford_gate(gate.kind)) return gate_info(gate.kind)->tableau;
    const std::optional<TableauAction> action =
        by_angle ? clifford_at_angles(gate.kind, gate.angles.data()) : std::nullopt;
    if (!action) throw std::invalid_argument(non_clifford_message);
    return *action;
}

// Evolves the tableau through the gate instructions in [begin, end), in order; every other
// instruction leaves it alone (measurements are read apart, fences, probes and block edges only mark
// places). A gate that is not Clifford (by kind, or with `by_angle` at its angles) is refused.
template <class T>
void apply_clifford_gates(T& t, const std::vector<Instruction>& instructions, std::size_t begin,
                          std::size_t end, bool by_angle) {
    for (std::size_t i = begin; i < end; ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.op != Instruction::Op::gate) continue;
        if ((i - begin) % 256 == 0) poll_interrupt();  // a gate on a small tableau costs less than a clock read
        apply_tableau_action(t, clifford_action(instruction, by_angle), instruction.qubits.data());
    }
}

}  // namespace vorn::internal
