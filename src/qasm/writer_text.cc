/*
 * Writes the shared OpenQASM pieces: qubit names inside definitions, unitary statements with
 * angles as format_angle writes them, gate definitions with an indented body, and the whole text
 * of header, definitions, qreg, classical declarations and statements. BlockDefinitions names
 * block definitions: known looks up an object under a label, and define reuses the name of an
 * earlier definition with the same label, width and body, or picks a free name and writes the new
 * definition.
 */
#include "qasm/writer_text.h"

#include <string_view>

#include "circuit/gate_shape.h"
#include "qasm/writer.h"

namespace vorn::internal {

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "q" + std::to_string(index).
std::string body_qubit(std::size_t index) {
    std::string text = "q";
    text += std::to_string(index);
    return text;
}

void write_unitary_statement(std::ostream& out, const char* name, const Gate& gate, const QubitNamer& qubit) {
    const GateShape shape = gate_shape(gate.kind);
    out << name;
    for (std::size_t i = 0; i < shape.n_angles; ++i)
        out << (i == 0 ? "(" : ",") << format_angle(gate.params[i]);
    if (shape.n_angles != 0) out << ")";
    for (std::size_t i = 0; i < shape.n_qubits; ++i) out << (i == 0 ? " " : ",") << qubit(i);
    out << ";\n";
}

void write_gate_definition(std::ostream& out, const std::string& name, const std::string& params,
                           std::size_t n_qubits, const std::string& body) {
    out << "gate " << name;
    if (!params.empty()) out << "(" << params << ")";
    for (std::size_t j = 0; j < n_qubits; ++j) out << (j == 0 ? " " : ",") << body_qubit(j);
    out << " {\n";
    std::size_t begin = 0;
    while (begin < body.size()) {
        std::size_t end = body.find('\n', begin);
        if (end == std::string::npos) end = body.size();
        // Empty lines of the body are skipped, and a final line without a line break is still
        // written and given one.
        if (end > begin) out << "  " << std::string_view(body).substr(begin, end - begin) << "\n";
        begin = end + 1;
    }
    out << "}\n";
}

std::string qasm_text(const std::string& definitions, std::size_t n_qubits,
                      const ClassicalRegisters& registers, const std::string& statements) {
    std::string text = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";
    text += definitions;
    text += "qreg q[" + std::to_string(n_qubits) + "];\n";
    text += registers.declarations();
    text += statements;
    return text;
}

const std::string* BlockDefinitions::known(const Circuit& sub, const std::string& label) const {
    const auto found = name_by_object_.find({&sub, label});
    return found == name_by_object_.end() ? nullptr : &found->second;
}

std::string BlockDefinitions::define(const Circuit& sub, const std::string& label, const std::string& base,
                                     const std::string& body, std::ostream& out) {
    // The label, width and body text together decide sharing, so a different object with the same
    // text gets the same name.
    const std::string key = label + "#" + std::to_string(sub.n_qubits()) + '\x1f' + body;
    const auto found = name_by_key_.find(key);
    if (found != name_by_key_.end()) {
        name_by_object_.emplace(std::make_pair(&sub, label), found->second);
        return found->second;
    }
    std::string name = base;
    // Example: if base "block" is taken, the name becomes "block_2", then "block_3", and so on.
    for (std::size_t k = 2; used_names_.count(name) != 0; ++k) name = base + "_" + std::to_string(k);
    used_names_.insert(name);
    name_by_key_.emplace(key, name);
    name_by_object_.emplace(std::make_pair(&sub, label), name);
    write_gate_definition(out, name, "", sub.n_qubits(), body);
    return name;
}

}  // namespace vorn::internal
