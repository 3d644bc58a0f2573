#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/circuit.h"

// The gate library of the standard OpenQASM 2.0 dialect: the built-ins U and CX, the gates of the
// original qelib1.inc, and the later gates that tools write as if qelib1.inc held them. Each name
// maps onto one gate kind whose matrix is the one the name stands for, global phase included.
namespace vorn::internal {

struct StandardGate {
    enum class Origin {
        built_in,  // U and CX: always known, never redefined
        qelib1,    // the original qelib1.inc: known after the include, never redefined
        later,     // known after the include; a file may define it too (with the same shape)
    };
    // How the written angles become the record's: as they are, or u2, u1/p and u0 written as u.
    enum class Form { same, u2, u1, u0 };

    const char* name;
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

// Every gate of the library, in the order of the table (the original qelib1.inc first).
const std::vector<StandardGate>& standard_gates();

}  // namespace vorn::internal
