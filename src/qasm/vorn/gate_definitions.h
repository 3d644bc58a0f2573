#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "qasm/angle_expression.h"
#include "qasm/limits.h"
#include "vorn/circuit.h"

namespace vorn::internal {

// One user gate: "gate name(params) qubits { body }".
struct GateDef {
    std::vector<std::string> param_names;
    std::vector<std::string> qubit_names;
    std::vector<std::string> body;  // statements without their ';'
};

using GateDefinitions = std::map<std::string, GateDef>;

// What one reading of a text shares across its statements and nested gate calls.
struct Reading {
    GateDefinitions definitions;
    Expansion expansion;
    // The text includes qelib1.inc, as every text the writer makes does: the gates of the standard
    // library that the library's own text uses (sx, rzz, c4x, ...), cu4 and id as records, reset
    // and "if" are read too. Without the include only the original subset is.
    bool library = false;
};

// Adds the definition of one "gate ..." statement; a name defined before keeps its first body.
void parse_gate_definition(const std::string& statement, GateDefinitions& definitions);

// The sub-circuit of one call, named after the gate, with the parameters bound to `values`.
Circuit instantiate_gate(const std::string& name, const GateDef& def, const std::vector<double>& values,
                         Reading& reading);

// A call of a user gate on already resolved qubits: one block labelled `name` appended to `circuit`.
void call_gate_definition(Circuit& circuit, const std::string& name, const std::string& parameter_text,
                          const std::vector<std::size_t>& qubits, const AngleVars* vars, Reading& reading);

}  // namespace vorn::internal
