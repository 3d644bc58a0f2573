#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "qasm/classical_registers.h"
#include "qasm/standard_gates.h"
#include "qasm/writer.h"
#include "qasm/writer_text.h"
#include "vorn/qasm.h"

// The standard dialect's writer: text that a reader knowing only the original qelib1.inc loads.
// Gates of that library are written by their names; every other gate is defined in the file, before
// its first use, by a body of qelib1.inc gates whose product is the gate's matrix exactly, global
// phase included. Blocks become gate definitions as in the library's own text, except where the
// language has no form for their content (measurements, a block of no qubits): those are written
// out in place.
namespace vorn {
namespace {

using internal::QubitNamer;

std::string qubit_name(const char* prefix, std::size_t index, const char* suffix) {
    std::string text = prefix;
    text += std::to_string(index);
    text += suffix;
    return text;
}

// The definition of a gate beyond the original qelib1.inc: parameter names, width and body.
struct Definition {
    const char* params;
    std::size_t n_qubits;
    std::vector<std::string> body;
};

// The product x_0 x_1 ... x_{k-1} of k bits is a signed sum of the parities of all non-empty
// subsets, each weighted 1/2^(k-1); a phase lambda on the all-ones state is therefore one u1 per
// subset on the subset's parity, gathered on its last qubit by cx and ungathered after. Every step
// is a phase or a permutation, so the product is exact.
std::vector<std::string> all_ones_phase(std::size_t k, std::size_t pi_over) {
    std::vector<std::string> body;
    const std::size_t denominator = pi_over << (k - 1);
    for (std::size_t subset = 1; subset < (std::size_t{1} << k); ++subset) {
        std::vector<std::size_t> members;
        for (std::size_t q = 0; q < k; ++q)
            if ((subset >> q) & 1) members.push_back(q);
        const std::size_t last = members.back();
        const std::string target = qubit_name("q", last, "");
        for (std::size_t i = 0; i + 1 < members.size(); ++i)
            body.push_back("cx " + qubit_name("q", members[i], "") + "," + target);
        const char* sign = members.size() % 2 == 1 ? "" : "-";
        body.push_back(std::string("u1(") + sign + "pi/" + std::to_string(denominator) + ") " + target);
        for (std::size_t i = members.size() - 1; i-- > 0;)
            body.push_back("cx " + qubit_name("q", members[i], "") + "," + target);
    }
    return body;
}

// x (or sx) on the last qubit under k - 1 controls: h, a phase pi (or pi/2) on the all-ones
// state, h; h z h is x and h s h is sx exactly.
std::vector<std::string> controlled_by_phase(std::size_t k, std::size_t pi_over) {
    const std::string target = qubit_name("q", k - 1, "");
    std::vector<std::string> body{"h " + target};
    for (std::string& line : all_ones_phase(k, pi_over)) body.push_back(std::move(line));
    body.push_back("h " + target);
    return body;
}

const std::map<GateKind, Definition>& definitions() {
    static const std::map<GateKind, Definition> table = {
        {GateKind::crx, {"theta", 2, {"cu3(theta,-pi/2,pi/2) q0,q1"}}},
        {GateKind::cry, {"theta", 2, {"cu3(theta,0,0) q0,q1"}}},
        {GateKind::swap, {"", 2, {"cx q0,q1", "cx q1,q0", "cx q0,q1"}}},
        {GateKind::cswap, {"", 3, {"cx q2,q1", "ccx q0,q1,q2", "cx q2,q1"}}},
        // e^{i pi/4} rx(pi/2); the global phase e^{i alpha} is u1(2 alpha) rz(-2 alpha), which is
        // diag(e^{i alpha}, e^{i alpha}).
        {GateKind::sx, {"", 1, {"u3(pi/2,-pi/2,pi/2) q0", "u1(pi/2) q0", "rz(-pi/2) q0"}}},
        {GateKind::sxdg, {"", 1, {"u3(-pi/2,-pi/2,pi/2) q0", "u1(-pi/2) q0", "rz(pi/2) q0"}}},
        {GateKind::rxx,
         {"theta", 2, {"h q0", "h q1", "cx q0,q1", "rz(theta) q1", "cx q0,q1", "h q0", "h q1"}}},
        {GateKind::rzz, {"theta", 2, {"cx q0,q1", "rz(theta) q1", "cx q0,q1"}}},
        {GateKind::csx, {"", 2, {"h q1", "cu1(pi/2) q0,q1", "h q1"}}},
        {GateKind::cu4, {"theta,phi,lambda,gamma", 2, {"u1(gamma) q0", "cu3(theta,phi,lambda) q0,q1"}}},
        {GateKind::rccx,
         {"",
          3,
          {"u2(0,pi) q2", "u1(pi/4) q2", "cx q1,q2", "u1(-pi/4) q2", "cx q0,q2", "u1(pi/4) q2", "cx q1,q2",
           "u1(-pi/4) q2", "u2(0,pi) q2"}}},
        {GateKind::rc3x,
         {"",
          4,
          {"u2(0,pi) q3", "u1(pi/4) q3", "cx q2,q3", "u1(-pi/4) q3", "u2(0,pi) q3", "cx q0,q3", "u1(pi/4) q3",
           "cx q1,q3", "u1(-pi/4) q3", "cx q0,q3", "u1(pi/4) q3", "cx q1,q3", "u1(-pi/4) q3", "u2(0,pi) q3",
           "u1(pi/4) q3", "cx q2,q3", "u1(-pi/4) q3", "u2(0,pi) q3"}}},
        {GateKind::c3x, {"", 4, controlled_by_phase(4, 1)}},
        {GateKind::c3sqrtx, {"", 4, controlled_by_phase(4, 2)}},
        {GateKind::c4x, {"", 5, controlled_by_phase(5, 1)}},
    };
    return table;
}

// The statement name of a kind in this dialect: the original qelib1.inc name where one fits.
const char* standard_name(GateKind kind) {
    switch (kind) {
        case GateKind::cu:
            return "cu3";
        case GateKind::cp:
            return "cu1";
        default:
            return internal::gate_info(kind)->qasm_name;
    }
}

bool contains_measurement(const Circuit& circuit) {
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        // Gate definitions hold gates only: blocks that measure, reset or condition are written in place.
        if (gate.kind == GateKind::measure || gate.kind == GateKind::reset ||
            gate.kind == GateKind::conditioned)
            return true;
        if (gate.kind == GateKind::block && gate.sub && contains_measurement(*gate.sub)) return true;
    }
    return false;
}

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
    std::string write(const Circuit& circuit) {
        std::ostringstream statements;
        // Measurements inside blocks are written in place, so the register must hold their bits too.
        const internal::ClassicalRegisters registers(circuit, internal::clbits_written(circuit));
        registers_ = &registers;
        write_circuit(statements, circuit, internal::identity_map(circuit.n_qubits()),
                      [](std::size_t i) { return qubit_name("q[", i, "]"); });
        return internal::qasm_text(definitions_.str(), circuit.n_qubits(), registers, statements.str());
    }

private:
    // Circuit qubit j is written as name_of(map[j]).
    void write_circuit(std::ostream& out, const Circuit& circuit, const std::vector<std::size_t>& map,
                       const QubitNamer& name_of) {
        for (const DagNode& node : circuit.dag().nodes) write_gate(out, node.gate, map, name_of);
    }

    void write_gate(std::ostream& out, const Gate& gate, const std::vector<std::size_t>& map,
                    const QubitNamer& name_of) {
        internal::require_gate_shape("qasm: ", gate);
        const auto qubit = [&](std::size_t i) { return name_of(map[gate.qubits[i]]); };
        if (internal::is_unitary(gate.kind)) {
            ensure_definition(gate.kind);
            internal::write_unitary_statement(out, standard_name(gate.kind), gate, qubit);
            return;
        }
        switch (gate.kind) {
            case GateKind::measure:
                out << "measure " << qubit(0) << " -> " << registers_->bit(gate.clbit) << ";\n";
                return;
            case GateKind::reset:
                out << "reset " << qubit(0) << ";\n";
                return;
            case GateKind::conditioned: {
                internal::require_sound_conditioned("qasm: ", gate);
                std::vector<std::size_t> inner(gate.sub->n_qubits());
                for (std::size_t i = 0; i < inner.size(); ++i) inner[i] = map[gate.qubits[i]];
                std::ostringstream body;
                write_circuit(body, *gate.sub, inner, name_of);
                out << internal::prefix_lines(body.str(), registers_->condition(gate));
                return;
            }
            case GateKind::barrier:
                // The language has no barrier over no qubits.
                if (gate.qubits.empty()) return;
                out << "barrier ";
                for (std::size_t i = 0; i < gate.qubits.size(); ++i) out << (i == 0 ? "" : ",") << qubit(i);
                out << ";\n";
                return;
            case GateKind::block: {
                if (!gate.sub) return;
                internal::require_sound_block("qasm: ", gate, open_);
                std::vector<std::size_t> inner(gate.sub->n_qubits());
                for (std::size_t i = 0; i < inner.size(); ++i) inner[i] = map[gate.qubits[i]];
                if (inner.empty() || contains_measurement(*gate.sub)) {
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
            case GateKind::noise:
                throw std::invalid_argument(internal::noise_statement_message);
            case GateKind::readout_error:
                throw std::invalid_argument(internal::readout_statement_message);
            default:  // probes and unknown kinds leave no trace in the text
                return;
        }
    }

    void ensure_definition(GateKind kind) {
        const auto found = definitions().find(kind);
        if (found == definitions().end() || !defined_.insert(kind).second) return;
        const Definition& d = found->second;
        std::string body;
        for (const std::string& line : d.body) body += line + ";\n";
        internal::write_gate_definition(definitions_, internal::gate_info(kind)->qasm_name, d.params,
                                        d.n_qubits, body);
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
};

}  // namespace

std::string to_qasm(const Circuit& circuit, QasmDialect dialect) {
    if (dialect == QasmDialect::Vorn) return to_qasm(circuit);
    if (dialect != QasmDialect::Standard) throw std::invalid_argument("qasm: unknown dialect");
    return StandardWriter().write(circuit);
}

}  // namespace vorn
