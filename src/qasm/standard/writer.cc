#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "qasm/classical_registers.h"
#include "qasm/dialects.h"
#include "qasm/gate_library.h"
#include "qasm/writer.h"
#include "qasm/written_size.h"

// The standard dialect's writer: text that a reader knowing only the original qelib1.inc loads.
// Gates of that library are written by their names; every other gate is defined in the file, before
// its first use, by the body its catalog row holds: qelib1.inc gates whose product is the gate's
// matrix exactly, global phase included. Blocks become gate definitions as in the library's own
// text, except where the language has no form for their content (measurements, a block of no
// qubits): those are written out in place.
namespace vorn {
namespace {

using internal::QubitNamer;
using internal::RecordType;

// A name the language accepts and that no gate of the library, keyword or function takes.
std::string identifier_for(const std::string& label) {
    std::string name;
    for (char c : label) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        name += ok ? c : '_';
    }
    if (name.empty()) return "block";
    // Gate names begin with a lower-case letter.
    if (!(name[0] >= 'a' && name[0] <= 'z')) name = "g" + name;
    return name;
}

std::set<std::string> reserved_names() {
    std::set<std::string> names = {"OPENQASM", "include", "qreg", "creg", "gate", "opaque", "measure",
                                   "reset",    "barrier", "if",   "pi",   "sin",  "cos",    "tan",
                                   "exp",      "ln",      "sqrt", "U",    "CX"};
    for (const internal::StandardGate& gate : internal::standard_gates()) names.insert(gate.name);
    return names;
}

class StandardWriter {
public:
    explicit StandardWriter(const internal::Poll& poll) : poll_(poll) {}

    std::string write(const Circuit& circuit) {
        internal::require_writable(circuit, [this](const Circuit& sub) { return in_place(sub); });
        std::ostringstream statements;
        // Measurements inside blocks are written in place, so the register must hold their bits too.
        const internal::ClassicalRegisters registers(circuit, internal::clbits_written(circuit));
        registers_ = &registers;
        write_circuit(statements, circuit, internal::identity_map(circuit.n_qubits()),
                      internal::top_level_qubit);
        return internal::qasm_text(definitions_.str(), circuit.n_qubits(), registers, statements.str());
    }

private:
    // Gate definitions hold gates only: blocks that measure, reset or condition, and blocks of no
    // qubits, are written in place.
    bool in_place(const Circuit& sub) { return sub.n_qubits() == 0 || contains_measurement(sub); }

    // Once per sub-circuit object: blocks share them, and a chain of blocks that each hold two
    // copies of the one below would otherwise be searched exponentially often. A circuit met again
    // while it is being searched (a hand-made cycle, refused when written) counts as measuring
    // nothing.
    bool contains_measurement(const Circuit& circuit) {
        const auto [known, added] = measuring_.try_emplace(&circuit, false);
        if (!added) return known->second;
        bool found = false;
        for (const DagNode& node : circuit.dag().nodes) {
            const Gate& gate = node.gate;
            found = gate.kind == GateKind::measure || gate.kind == GateKind::reset ||
                    gate.kind == GateKind::conditioned ||
                    (gate.kind == GateKind::block && gate.sub && contains_measurement(*gate.sub));
            if (found) break;
        }
        measuring_[&circuit] = found;
        return found;
    }

    // Circuit qubit j is written as name_of(map[j]).
    void write_circuit(std::ostream& out, const Circuit& circuit, const std::vector<std::size_t>& map,
                       const QubitNamer& name_of) {
        for (const DagNode& node : circuit.dag().nodes) write_gate(out, node.gate, map, name_of);
    }

    void write_gate(std::ostream& out, const Gate& gate, const std::vector<std::size_t>& map,
                    const QubitNamer& name_of) {
        if (poll_) poll_();
        const internal::GateInfo* row = internal::gate_info(gate.kind);
        if (row == nullptr) return;  // an unknown kind leaves no trace in the text
        internal::require_gate_shape("qasm: ", gate);
        const auto qubit = [&](std::size_t i) { return name_of(map[gate.qubits[i]]); };
        switch (row->type) {
            case RecordType::gate:
                ensure_definition(*row);
                internal::write_unitary_statement(out, row->standard.name, gate, qubit);
                return;
            case RecordType::measure:
                out << "measure " << qubit(0) << " -> " << registers_->bit(gate.clbit) << ";\n";
                return;
            case RecordType::reset:
                out << "reset " << qubit(0) << ";\n";
                return;
            case RecordType::conditioned: {
                internal::require_sound_conditioned("qasm: ", gate);
                std::vector<std::size_t> inner(gate.sub->n_qubits());
                for (std::size_t i = 0; i < inner.size(); ++i) inner[i] = map[gate.qubits[i]];
                std::ostringstream body;
                write_circuit(body, *gate.sub, inner, name_of);
                out << internal::prefix_lines(body.str(), registers_->condition(gate));
                return;
            }
            case RecordType::barrier:
                // The language has no barrier over no qubits.
                if (gate.qubits.empty()) return;
                out << "barrier ";
                for (std::size_t i = 0; i < gate.qubits.size(); ++i) out << (i == 0 ? "" : ",") << qubit(i);
                out << ";\n";
                return;
            case RecordType::block: {
                if (!gate.sub) return;
                internal::require_sound_block("qasm: ", gate, open_);
                std::vector<std::size_t> inner(gate.sub->n_qubits());
                for (std::size_t i = 0; i < inner.size(); ++i) inner[i] = map[gate.qubits[i]];
                if (in_place(*gate.sub)) {
                    open_.push_back(gate.sub.get());
                    write_circuit(out, *gate.sub, inner, name_of);
                    open_.pop_back();
                    return;
                }
                out << ensure_block(*gate.sub, gate.label);
                for (std::size_t i = 0; i < inner.size(); ++i)
                    out << (i == 0 ? " " : ",") << name_of(inner[i]);
                out << ";\n";
                return;
            }
            case RecordType::probe:  // a place to capture the state, nothing the language says
                return;
            case RecordType::noise:
                throw std::invalid_argument(internal::noise_statement_message);
            case RecordType::readout_error:
                throw std::invalid_argument(internal::readout_statement_message);
        }
    }

    // A later gate of the library is defined once, before its first use.
    void ensure_definition(const internal::GateInfo& row) {
        if (row.standard.origin != internal::StandardOrigin::later || !defined_.insert(row.kind).second) return;
        internal::write_kind_definition(definitions_, row.standard.name, row.kind);
    }

    // One definition per distinct label and content, as in the library's own text; names are made
    // valid identifiers and kept clear of the library's names.
    std::string ensure_block(const Circuit& sub, const std::string& label) {
        if (const std::string* name = blocks_.known(sub, label)) return *name;
        std::ostringstream body;
        open_.push_back(&sub);
        write_circuit(body, sub, internal::identity_map(sub.n_qubits()), internal::body_qubit);
        open_.pop_back();
        return blocks_.define(sub, label, identifier_for(label), body.str(), definitions_);
    }

    std::ostringstream definitions_;
    std::set<GateKind> defined_;
    internal::BlockDefinitions blocks_{reserved_names()};
    std::vector<const Circuit*> open_;
    const internal::ClassicalRegisters* registers_ = nullptr;
    std::unordered_map<const Circuit*, bool> measuring_;
    const internal::Poll& poll_;
};

}  // namespace

std::string internal::write_standard_qasm(const Circuit& circuit, const Poll& poll) {
    return StandardWriter(poll).write(circuit);
}

}  // namespace vorn
