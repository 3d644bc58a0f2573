#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "circuit/condition.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "qasm/classical_registers.h"
#include "qasm/dialects.h"
#include "qasm/gate_library.h"
#include "qasm/writer.h"

// The library's own text: every gate by its own name (the catalog's qasm_name), as if qelib1.inc
// held them all, which its reader takes back once the text includes qelib1.inc. A name that the
// standard library does not hold (cu4) comes with its definition, so that a reader of the standard
// language reads the text too.
namespace vorn {
namespace {

using internal::QubitNamer;
using internal::RecordType;

// Names that mean something else in a text that includes qelib1.inc, as the writer's does: the
// later gates and reset. A block labelled so is defined under another name ("sx_2"), so that it
// comes back as a block.
std::set<std::string> library_names() {
    std::set<std::string> names = {"reset"};
    for (std::uint32_t k = internal::unitary_kind_count; k < internal::kind_count; ++k) {
        const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        if (row.type == RecordType::gate) names.insert(row.qasm_name);
    }
    return names;
}

// The gate definitions of one text.
struct GateRegistry {
    std::ostringstream definitions;
    internal::BlockDefinitions blocks{library_names()};
    std::set<GateKind> defined;
    // How classical bits and conditions are spelled.
    const internal::ClassicalRegisters* registers = nullptr;

    std::string ensure(const Circuit& sub, const std::string& label);
    void ensure_kind(const internal::GateInfo& row);
};

void write_gate(std::ostream& out, const Gate& gate, const QubitNamer& name_of, GateRegistry& registry) {
    const internal::GateInfo* row = internal::gate_info(gate.kind);
    if (row == nullptr) return;  // an unknown kind leaves no trace in the text
    // Records stored by hand through Circuit::add may hold fewer entries than their kind reads; they
    // are refused rather than read past.
    internal::require_gate_shape("qasm: ", gate);
    switch (row->type) {
        case RecordType::gate:
            registry.ensure_kind(*row);
            internal::write_unitary_statement(out, row->qasm_name, gate,
                                              [&](std::size_t i) { return name_of(gate.qubits[i]); });
            return;
        case RecordType::measure:
            out << "measure " << name_of(gate.qubits[0]) << " -> " << registry.registers->bit(gate.clbit)
                << ";\n";
            return;
        case RecordType::reset:
            out << "reset " << name_of(gate.qubits[0]) << ";\n";
            return;
        case RecordType::conditioned: {
            internal::require_sound_conditioned("qasm: ", gate);
            // Every statement of the operation under the same condition.
            std::ostringstream body;
            const QubitNamer inner = [&](std::size_t i) { return name_of(gate.qubits[i]); };
            for (const DagNode& node : gate.sub->dag().nodes) write_gate(body, node.gate, inner, registry);
            out << internal::prefix_lines(body.str(), registry.registers->condition(gate));
            return;
        }
        case RecordType::barrier:
            out << "barrier ";
            for (std::size_t i = 0; i < gate.qubits.size(); ++i)
                out << (i == 0 ? "" : ",") << name_of(gate.qubits[i]);
            out << ";\n";
            return;
        case RecordType::block:
            if (!gate.sub) return;
            out << registry.ensure(*gate.sub, gate.label);
            for (std::size_t i = 0; i < gate.qubits.size(); ++i)
                out << (i == 0 ? " " : ",") << name_of(gate.qubits[i]);
            out << ";\n";
            return;
        case RecordType::probe:  // a place to capture the state, nothing the language says
            return;
        case RecordType::noise:
            throw std::invalid_argument(internal::noise_statement_message);
        case RecordType::readout_error:
            throw std::invalid_argument(internal::readout_statement_message);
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

void GateRegistry::ensure_kind(const internal::GateInfo& row) {
    const internal::StandardGate* known = internal::find_standard_gate(row.qasm_name);
    if ((known != nullptr && known->kind == row.kind) || !defined.insert(row.kind).second) return;
    internal::write_kind_definition(definitions, row.qasm_name, row.kind);
}

}  // namespace

std::string internal::write_vorn_qasm(const Circuit& circuit) {
    GateRegistry registry;
    const ClassicalRegisters registers(circuit, circuit.n_clbits());
    registry.registers = &registers;
    std::ostringstream statements;
    const QubitNamer namer = top_level_qubit;
    for (const DagNode& node : circuit.dag().nodes) write_gate(statements, node.gate, namer, registry);
    return qasm_text(registry.definitions.str(), circuit.n_qubits(), registers, statements.str());
}

}  // namespace vorn
