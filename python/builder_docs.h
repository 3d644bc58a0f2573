#pragma once

#include <cstddef>
#include <string>

#include "circuit/gate_catalog.h"

// The docstrings of the builders beyond the first ones: the row's sentence, then the order of the
// arguments, said loudly where a gate takes angles, since Qiskit puts the angles first
// (rxx(theta, a, b)) and an integer angle in Qiskit's order would quietly build another circuit.
// The first builders keep their docstrings as they are.
namespace vorn::python {

inline std::string later_builder_doc(const internal::GateInfo& row) {
    std::string doc = row.builder.doc;
    if (row.n_angles > 0) {
        std::string names;
        std::string call;
        const std::size_t n_args = row.n_qubits + row.n_angles;
        for (std::size_t i = 0; i < n_args; ++i) {
            if (i > 0) {
                names += ", ";
                call += ", ";
            }
            names.append("``").append(row.builder.args[i]).append("``");
            call.append(row.builder.args[i]).append("=").append(i < row.n_qubits ? std::to_string(i) : "0.5");
        }
        doc.append(" The qubits come first, then the angle").append(row.n_angles > 1 ? "s: " : ": ");
        doc.append(names).append(" (Qiskit puts the angles first); naming them is safest: ``c.");
        doc.append(row.name).append("(").append(call).append(")``.");
    }
    if (row.n_qubits == 1)
        doc += " ``qubit`` may also be a list or any iterable of qubits: one gate on each, in order.";
    return doc;
}

inline constexpr const char* phase_builder_doc =
    "Apply the phase gate P(lam) = diag(1, e^(i lam)), recorded as ``u(qubit, 0, 0, lam)`` (the record the "
    "OpenQASM readers make of ``p`` and ``u1``). The qubit comes first, then the angle (Qiskit writes "
    "``p(lam, qubit)``); naming them is safest: ``c.p(qubit=0, lam=0.5)``. ``qubit`` may also be a list or any "
    "iterable of qubits: one gate on each, in order.";

}  // namespace vorn::python
