/*
 * Reads user gate definitions and expands their calls into sub-circuits. parse_gate_definition
 * slices a "gate" statement into parameter names, qubit names and body statements and stores them
 * by name. call_gate_definition looks up the definition, evaluates and counts the arguments, and
 * appends the sub-circuit that instantiate_gate builds. instantiate_gate sends each body statement
 * through apply_statement, so nested calls come back here recursively and share the Reading's
 * stack of active names and running cost.
 */
#include "qasm/vorn/gate_definitions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qasm/text.h"
#include "qasm/vorn/reader.h"

namespace vorn::internal {

void parse_gate_definition(const std::string& statement, GateDefinitions& definitions) {
    // The caller dispatches on the leading keyword, so the name starts after skipping its four
    // letters and any white space; "gate cphase(t) a,b { ... }" gives "cphase".
    std::size_t position = 4;  // after "gate"
    while (position < statement.size() && is_space(statement[position])) ++position;
    const std::string name = leading_identifier(statement.substr(position));
    if (name.empty()) qasm_error("gate: missing name");
    const std::string missing_brace = "gate: missing '{' in " + name;
    position += name.size();
    while (position < statement.size() && is_space(statement[position])) ++position;
    if (position == statement.size()) qasm_error(missing_brace);

    std::vector<std::string> param_names;
    if (statement[position] == '(') {
        const std::size_t close = statement.find(')', position);
        if (close == std::string::npos) qasm_error("gate: missing ')' in " + name);
        // The parameter list ends at the first ')', and the qubit list runs from there up to the
        // first '{'.
        param_names = split_list(statement.substr(position + 1, close - position - 1), ',');
        position = close + 1;
        if (position == statement.size()) qasm_error(missing_brace);
    }
    const std::size_t open = statement.find('{', position);
    if (open == std::string::npos) qasm_error(missing_brace);
    std::vector<std::string> qubit_names = split_list(statement.substr(position, open - position), ',');
    if (qubit_names.empty()) qasm_error("gate: " + name + " has no qubit arguments");
    // rfind takes the last '}', so the body covers everything up to the end of the statement;
    // split_statements has already kept the whole definition as one statement.
    const std::size_t close = statement.rfind('}');
    if (close == std::string::npos || close < open) qasm_error("gate: missing '}' in " + name);
    std::vector<std::string> body = split_list(statement.substr(open + 1, close - open - 1), ';');

    definitions.emplace(name, GateDef{std::move(param_names), std::move(qubit_names), std::move(body)});
}

// A call of a gate that is already being expanded would never end, and every other chain is
// bounded in depth and in total work, so that no text can exhaust the stack or the memory.
Circuit instantiate_gate(const std::string& name, const GateDef& def, const std::vector<double>& values,
                         Reading& reading) {
    Expansion& expansion = reading.expansion;
    // A name already among the active expansions closes a cycle. The printed chain starts at its
    // first occurrence: active [a, b, c] calling b reports "b -> c -> b".
    const auto self = std::find(expansion.active.begin(), expansion.active.end(), name);
    if (self != expansion.active.end()) {
        std::string chain;
        for (auto it = self; it != expansion.active.end(); ++it) chain += *it + " -> ";
        qasm_error("recursive gate call: " + chain + name);
    }
    if (expansion.active.size() >= max_gate_depth) {
        qasm_error("gate calls nested more than " + std::to_string(max_gate_depth) + " levels deep: " + name);
    }
    // The cost accumulates across the whole reading, not per call. A definition with 2 qubits and
    // 3 body statements adds 6 each time it is called, so gates that call each other repeatedly
    // multiply the total until it passes the limit.
    expansion.cost += 1 + def.qubit_names.size() + def.body.size();
    if (expansion.cost > max_expansion_cost) {
        qasm_error("gate calls expand beyond " + std::to_string(max_expansion_cost) +
                   " instructions: " + name);
    }

    Circuit sub(def.qubit_names.size(), name);
    std::map<std::string, std::size_t> qubit_map;
    for (std::size_t i = 0; i < def.qubit_names.size(); ++i) qubit_map[def.qubit_names[i]] = i;
    AngleVars params;
    // Bounded by both sizes, though call_gate_definition has already required them to be equal.
    for (std::size_t i = 0; i < def.param_names.size() && i < values.size(); ++i) {
        params[def.param_names[i]] = values[i];
    }
    // Body arguments must be bare formal names, each mapped to its position among the declared
    // qubits of the sub-circuit.
    const QubitResolver resolve = [&qubit_map, &name](const std::string& argument) {
        const std::string formal = trim(argument);
        const auto found = qubit_map.find(formal);
        if (found == qubit_map.end()) qasm_error(name + ": unknown qubit " + formal);
        return found->second;
    };

    // The name stays active only while its own body is applied, so calling the same gate twice in
    // a row is not treated as recursion.
    expansion.active.push_back(name);
    for (const std::string& statement : def.body) {
        apply_statement(sub, statement, resolve, &params, reading);
    }
    expansion.active.pop_back();
    return sub;
}

void call_gate_definition(Circuit& circuit, const std::string& name, const std::string& parameter_text,
                          const std::vector<std::size_t>& qubits, const AngleVars* vars, Reading& reading) {
    const auto found = reading.definitions.find(name);
    if (found == reading.definitions.end()) qasm_error("unsupported gate: " + name);
    const GateDef& def = found->second;
    // An empty parameter text means zero values, which matches only a definition declared without
    // parameters.
    const std::vector<double> values =
        parameter_text.empty() ? std::vector<double>{} : eval_angle_list(parameter_text, vars);
    if (values.size() != def.param_names.size()) {
        qasm_error(name + ": expected " + std::to_string(def.param_names.size()) + " parameters");
    }
    if (qubits.size() != def.qubit_names.size()) {
        qasm_error(name + ": expected " + std::to_string(def.qubit_names.size()) + " qubits");
    }
    // The sub-circuit is built only after both counts match the definition.
    circuit.append(instantiate_gate(name, def, values, reading), qubits, name);
}

}  // namespace vorn::internal
