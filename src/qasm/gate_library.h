#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "vorn/circuit.h"

// The gate library of OpenQASM 2.0 as real files use it: the built-ins U and CX, the gates of the
// original qelib1.inc, and the later gates that tools write as if qelib1.inc held them. Each name
// maps onto one gate kind whose matrix is the one the name stands for, global phase included: the
// standard name of every gate kind's catalog row, and the language's other names for some of them
// (u3, u2, u1, p, ...). The standard dialect reads and writes these names; the library's own
// writer adds a definition for any gate whose name is not among them.
namespace vorn::internal {

struct StandardGate {
    using Origin = StandardOrigin;
    // How the written angles become the record's: as they are, or u2, u1/p and u0 written as u.
    enum class Form { same, u2, u1, u0 };

    std::string name;
    GateKind kind;
    std::size_t n_qubits;
    std::size_t n_params;  // parameters as written in the file
    Origin origin;
    Form form;
};

// The gate of this name, or null.
const StandardGate* find_standard_gate(const std::string& name);

// The record for the written angles on the given qubits.
Gate standard_record(const StandardGate& gate, const std::vector<double>& params,
                     std::vector<std::size_t> qubits);

// Every gate of the library: the catalog's rows in kind order, then the other names.
const std::vector<StandardGate>& standard_gates();

}  // namespace vorn::internal
