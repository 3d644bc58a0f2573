#include "qasm/writer.h"

#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>

#include "circuit/angle_text.h"
#include "circuit/condition.h"
#include "circuit/gate_shape.h"
#include "qasm/classical_registers.h"
#include "qasm/writer_text.h"
#include "vorn/qasm.h"

namespace vorn {
namespace internal {

std::string format_angle(double radians) { return angle_text(radians, qasm_angle_style); }

}  // namespace internal

namespace {

using internal::QubitNamer;

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "q" + std::to_string(index).
std::string top_level_qubit(std::size_t index) {
    std::string text = "q[";
    text += std::to_string(index);
    text += ']';
    return text;
}

// The three-angle gates are written as the qelib1.inc gates "U" and "cu3"; the catalog holds
// every kind's statement name.
const char* statement_name(GateKind kind) { return internal::gate_info(kind)->qasm_name; }

// The gate definitions of one to_qasm call.
struct GateRegistry {
    std::ostringstream definitions;
    internal::BlockDefinitions blocks;
    // How classical bits and conditions are spelled.
    const internal::ClassicalRegisters* registers = nullptr;

    std::string ensure(const Circuit& sub, const std::string& label);
};

void write_gate(std::ostream& out, const Gate& gate, const QubitNamer& name_of, GateRegistry& registry) {
    // Records stored by hand through Circuit::add may hold fewer entries than their kind reads; they
    // are refused rather than read past.
    internal::require_gate_shape("qasm: ", gate);
    if (internal::is_unitary(gate.kind)) {
        internal::write_unitary_statement(out, statement_name(gate.kind), gate,
                                          [&](std::size_t i) { return name_of(gate.qubits[i]); });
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

// A block's definition is named by its label ("block" when it has none). The body is written
// first, which registers nested blocks before the one that calls them.
std::string GateRegistry::ensure(const Circuit& sub, const std::string& label) {
    if (const std::string* name = blocks.known(sub, label)) return *name;
    std::ostringstream body;
    const QubitNamer namer = internal::body_qubit;
    for (const DagNode& node : sub.dag().nodes) write_gate(body, node.gate, namer, *this);
    return blocks.define(sub, label, label.empty() ? "block" : label, body.str(), definitions);
}

}  // namespace

std::string to_qasm(const Circuit& circuit) {
    GateRegistry registry;
    const internal::ClassicalRegisters registers(circuit, circuit.n_clbits());
    registry.registers = &registers;
    std::ostringstream statements;
    const QubitNamer namer = top_level_qubit;
    for (const DagNode& node : circuit.dag().nodes) write_gate(statements, node.gate, namer, registry);
    return internal::qasm_text(registry.definitions.str(), circuit.n_qubits(), registers, statements.str());
}

}  // namespace vorn
