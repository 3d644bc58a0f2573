#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "qasm/angle_expression.h"
#include "vorn/circuit.h"

namespace vorn::internal {

// One user gate: "gate name(params) qubits { body }".
struct GateDef {
    std::vector<std::string> param_names;
    std::vector<std::string> qubit_names;
    std::vector<std::string> body;  // statements without their ';'
};

using GateDefinitions = std::map<std::string, GateDef>;

// Gate calls build a nested block per call and nothing stops a text from asking for more than can
// be built: a definition may call itself, and a short chain of definitions that each call the next
// twice expands exponentially. One Expansion follows a whole from_qasm call: the names being
// expanded (outermost first) and the work done so far, each instantiation costing one plus its
// width plus its body statements.
struct Expansion {
    std::vector<std::string> active;
    std::size_t cost = 0;
};

// Nested calls build nested blocks, so the reader goes exactly as deep as a circuit may nest.
inline constexpr std::size_t max_gate_depth = max_nesting_depth;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::size_t max_expansion_cost = std::size_t{1} << 16;
#else
inline constexpr std::size_t max_expansion_cost = std::size_t{1} << 22;
#endif

// Adds the definition of one "gate ..." statement; a name defined before keeps its first body.
void parse_gate_definition(const std::string& statement, GateDefinitions& definitions);

// The sub-circuit of one call, named after the gate, with the parameters bound to `values`.
Circuit instantiate_gate(const std::string& name, const GateDef& def, const std::vector<double>& values,
                         const GateDefinitions& definitions, Expansion& expansion);

// A call of a user gate on already resolved qubits: one block labelled `name` appended to `circuit`.
void call_gate_definition(Circuit& circuit, const std::string& name, const std::string& parameter_text,
                          const std::vector<std::size_t>& qubits, const AngleVars* vars,
                          const GateDefinitions& definitions, Expansion& expansion);

}  // namespace vorn::internal
