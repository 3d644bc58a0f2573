#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "circuit/gate_catalog.h"
#include "program/instruction.h"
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
    for (const TableauStep& step : gate_info(kind)->tableau)
        apply_tableau_step(t, step.op, qubits[step.a], qubits[step.b]);
}

// Evolves the tableau through the gate instructions in [begin, end), in order; every other
// instruction leaves it alone (measurements are read apart, fences, probes and block edges only mark
// places). A gate of a kind that is not Clifford is refused.
template <class T>
void apply_clifford_gates(T& t, const std::vector<Instruction>& instructions, std::size_t begin,
                          std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.op != Instruction::Op::gate) continue;
        poll_interrupt();
        apply_clifford_kind(t, instruction.kind, instruction.qubits.data());
    }
}

}  // namespace vorn::internal
