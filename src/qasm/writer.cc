#include "qasm/writer.h"

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "circuit/angle_text.h"
#include "circuit/condition.h"
#include "circuit/gate_shape.h"
#include "qasm/classical_registers.h"
#include "vorn/qasm.h"

namespace vorn {
namespace internal {

std::string format_angle(double radians) { return angle_text(radians, qasm_angle_style); }

}  // namespace internal

namespace {

using QubitNamer = std::function<std::string(std::size_t)>;

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "q" + std::to_string(index).
std::string top_level_qubit(std::size_t index) {
    std::string text = "q[";
    text += std::to_string(index);
    text += ']';
    return text;
}

std::string body_qubit(std::size_t index) {
    std::string text = "q";
    text += std::to_string(index);
    return text;
}

// The three-angle gates are written as the qelib1.inc gates "U" and "cu3"; the catalog holds
// every kind's statement name.
const char* statement_name(GateKind kind) { return internal::gate_info(kind)->qasm_name; }

// The gate definitions of one to_qasm call.
struct GateRegistry {
    std::ostringstream definitions;
    std::map<std::string, std::string> name_by_key;
    std::set<std::string> used_names;
    // Blocks copied from one another share their sub-circuit object. Its body text, and so its
    // name, cannot change within one call, so each shared object is written once: otherwise a
    // chain of blocks that each hold two copies of the previous one would take exponential time.
    std::map<std::pair<const Circuit*, std::string>, std::string> name_by_object;
    // How classical bits and conditions are spelled.
    const internal::ClassicalRegisters* registers = nullptr;

    std::string ensure(const Circuit& sub, const std::string& label);
};

// The label itself, or the first of label_2, label_3, ... not yet given to a definition.
std::string free_name(const std::set<std::string>& used_names, const std::string& label) {
    const std::string base = label.empty() ? "block" : label;
    if (used_names.count(base) == 0) return base;
    for (std::size_t k = 2;; ++k) {
        std::string candidate = base + "_" + std::to_string(k);
        if (used_names.count(candidate) == 0) return candidate;
    }
}

void write_gate(std::ostream& out, const Gate& gate, const QubitNamer& name_of, GateRegistry& registry) {
    // Records stored by hand through Circuit::add may hold fewer entries than their kind reads; they
    // are refused rather than read past.
    internal::require_gate_shape("qasm: ", gate);
    if (internal::is_unitary(gate.kind)) {
        const internal::GateShape shape = internal::gate_shape(gate.kind);
        out << statement_name(gate.kind);
        for (std::size_t i = 0; i < shape.n_angles; ++i) {
            out << (i == 0 ? "(" : ",") << internal::format_angle(gate.params[i]);
        }
        if (shape.n_angles != 0) out << ")";
        for (std::size_t i = 0; i < shape.n_qubits; ++i)
            out << (i == 0 ? " " : ",") << name_of(gate.qubits[i]);
        out << ";\n";
        return;
    }
    switch (gate.kind) {
        case GateKind::measure:
            out << "measure " << name_of(gate.qubits[0]) << " -> " << registry.registers->bit(gate.clbit)
                << ";\n";
            return;
        case GateKind::reset:
            out << "reset " << name_of(gate.qubits[0]) << ";\n";
            return;
        case GateKind::conditioned: {
            internal::require_sound_conditioned("qasm: ", gate);
            // Every statement of the operation under the same condition.
            std::ostringstream body;
            const QubitNamer inner = [&](std::size_t i) { return name_of(gate.qubits[i]); };
            for (const DagNode& node : gate.sub->dag().nodes) write_gate(body, node.gate, inner, registry);
            out << internal::prefix_lines(body.str(), registry.registers->condition(gate));
            return;
        }
        case GateKind::barrier:
            out << "barrier ";
            for (std::size_t i = 0; i < gate.qubits.size(); ++i)
                out << (i == 0 ? "" : ",") << name_of(gate.qubits[i]);
            out << ";\n";
            return;
        case GateKind::block:
            if (!gate.sub) return;
            out << registry.ensure(*gate.sub, gate.label);
            for (std::size_t i = 0; i < gate.qubits.size(); ++i)
                out << (i == 0 ? " " : ",") << name_of(gate.qubits[i]);
            out << ";\n";
            return;
        case GateKind::noise:
            throw std::invalid_argument(internal::noise_statement_message);
        case GateKind::readout_error:
            throw std::invalid_argument(internal::readout_statement_message);
        default:  // probes and unknown kinds leave no trace in the text
            return;
    }
}

// A block's definition is keyed by its label, width and body text, so identical blocks share one
// definition. The body is written first, which registers nested blocks before the one that calls
// them.
std::string GateRegistry::ensure(const Circuit& sub, const std::string& label) {
    const auto known = name_by_object.find({&sub, label});
    if (known != name_by_object.end()) return known->second;
    std::ostringstream body;
    const QubitNamer namer = body_qubit;
    for (const DagNode& node : sub.dag().nodes) write_gate(body, node.gate, namer, *this);
    const std::string body_text = body.str();
    const std::string key = label + "#" + std::to_string(sub.n_qubits()) + '\x1f' + body_text;
    const auto found = name_by_key.find(key);
    if (found != name_by_key.end()) {
        name_by_object.emplace(std::make_pair(&sub, label), found->second);
        return found->second;
    }

    std::string name = free_name(used_names, label);
    used_names.insert(name);
    name_by_key.emplace(key, name);
    name_by_object.emplace(std::make_pair(&sub, label), name);

    definitions << "gate " << name;
    for (std::size_t j = 0; j < sub.n_qubits(); ++j) definitions << (j == 0 ? " " : ",") << body_qubit(j);
    definitions << " {\n";
    std::size_t begin = 0;
    while (begin < body_text.size()) {
        std::size_t end = body_text.find('\n', begin);
        if (end == std::string::npos) end = body_text.size();
        if (end > begin)
            definitions << "  " << std::string_view(body_text).substr(begin, end - begin) << "\n";
        begin = end + 1;
    }
    definitions << "}\n";
    return name;
}

}  // namespace

std::string to_qasm(const Circuit& circuit) {
    GateRegistry registry;
    const internal::ClassicalRegisters registers(circuit, circuit.n_clbits());
    registry.registers = &registers;
    std::ostringstream statements;
    const QubitNamer namer = top_level_qubit;
    for (const DagNode& node : circuit.dag().nodes) write_gate(statements, node.gate, namer, registry);

    std::string text = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";
    text += registry.definitions.str();
    text += "qreg q[" + std::to_string(circuit.n_qubits()) + "];\n";
    text += registers.declarations();
    text += statements.str();
    return text;
}

}  // namespace vorn
