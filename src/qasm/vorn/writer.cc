#include "qasm/writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
#include "qasm/text.h"
#include "qasm/written_size.h"

// The library's own text: every gate by its own name (the catalog's qasm_name), as if qelib1.inc
// held them all, which its reader takes back once the text includes qelib1.inc. A name that the
// standard library does not hold (cu4) comes with its definition, so that a reader of the standard
// language reads the text too.
namespace vorn {
namespace {

using internal::QubitNamer;
using internal::RecordType;

// The words that open a statement of the text other than a gate call: a call named so would be
// read as that statement (a block labelled "qreg" would declare a register).
constexpr const char* statement_keywords[] = {"OPENQASM", "include", "qreg",    "creg",    "gate",
                                              "opaque",   "if",      "measure", "barrier", "reset"};

// Names that mean something else in a text that includes qelib1.inc, as the writer's does: the
// later gates and the statement keywords. A block labelled so is defined under another name
// ("sx_2", "qreg_2"), so that it comes back as a block.
std::set<std::string> library_names() {
    std::set<std::string> names(std::begin(statement_keywords), std::end(statement_keywords));
    for (std::uint32_t k = internal::unitary_kind_count; k < internal::kind_count; ++k) {
        const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        if (row.type == RecordType::gate) names.insert(row.qasm_name);
    }
    return names;
}

// The name a block's definition is written under: its label, unless the label would reach beyond
// its own statement. A character that ends or opens a statement (";", "{", "}"), may start a
// comment ("/") or is a control character (a line break among them) becomes "_", and a label that
// merely begins with a statement keyword ("qreg x") gets "_" after the keyword; a label that is a
// keyword or a library name is renamed like any clashing name. No label can then add, hide or
// change a statement of the text, and every label that already stood as one name is kept.
std::string definition_base(const std::string& label) {
    if (label.empty()) return "block";
    std::string name = label;
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == ';' || c == '{' || c == '}' || c == '/') c = '_';
    }
    const std::string lead = internal::leading_identifier(name);
    const auto keyword = [&lead](const char* word) { return lead == word; };
    if (lead.size() != name.size() &&
        std::any_of(std::begin(statement_keywords), std::end(statement_keywords), keyword))
        name.insert(lead.size(), "_");
    return name;
}

// The gate definitions of one text.
struct GateRegistry {
    std::ostringstream definitions;
    internal::BlockDefinitions blocks{library_names()};
    std::set<GateKind> defined;
    // How classical bits and conditions are spelled.
    const internal::ClassicalRegisters* registers = nullptr;
    const internal::Poll* poll = nullptr;

    std::string ensure(const Circuit& sub, const std::string& label);
    void ensure_kind(const internal::GateInfo& row);
};

void write_gate(std::ostream& out, const Gate& gate, const QubitNamer& name_of, GateRegistry& registry) {
    if (*registry.poll) (*registry.poll)();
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
    return blocks.define(sub, label, definition_base(label), body.str(), definitions);
}

void GateRegistry::ensure_kind(const internal::GateInfo& row) {
    const internal::StandardGate* known = internal::find_standard_gate(row.qasm_name);
    if ((known != nullptr && known->kind == row.kind) || !defined.insert(row.kind).second) return;
    internal::write_kind_definition(definitions, row.qasm_name, row.kind);
}

}  // namespace

std::string internal::write_vorn_qasm(const Circuit& circuit, const Poll& poll) {
    // Blocks are always called by their definitions; conditioned operations are written in place.
    require_writable(circuit, [](const Circuit&) { return false; });
    GateRegistry registry;
    registry.poll = &poll;
    const ClassicalRegisters registers(circuit, circuit.n_clbits());
    registry.registers = &registers;
    std::ostringstream statements;
    const QubitNamer namer = top_level_qubit;
    for (const DagNode& node : circuit.dag().nodes) write_gate(statements, node.gate, namer, registry);
    return qasm_text(registry.definitions.str(), circuit.n_qubits(), registers, statements.str());
}

}  // namespace vorn
