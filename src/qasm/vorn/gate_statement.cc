#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "qasm/text.h"
#include "qasm/vorn/reader.h"

namespace vorn::internal {
namespace {

constexpr double pi = 3.141592653589793;

// How a built-in gate takes its angles: none (any parameter text is ignored), the whole parameter
// text as one expression, or a comma-separated list of a fixed length.
enum class Angles { none, expression, list };

using Qubits = const std::vector<std::size_t>&;
using Values = const std::vector<double>&;

struct BuiltIn {
    const char* name;
    std::size_t n_qubits;
    Angles angles;
    std::size_t n_angles;
    void (*apply)(Circuit&, Qubits, Values);
};

// Tried in this order; the first name that matches applies.
constexpr BuiltIn built_ins[] = {
    {"h", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.h(q[0]); }},
    {"x", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.x(q[0]); }},
    {"y", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.y(q[0]); }},
    {"z", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.z(q[0]); }},
    {"s", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.s(q[0]); }},
    {"sdg", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.sdg(q[0]); }},
    {"t", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.t(q[0]); }},
    {"tdg", 1, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.tdg(q[0]); }},
    {"id", 1, Angles::none, 0, [](Circuit&, Qubits, Values) {}},
    {"ch", 2, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.ch(q[0], q[1]); }},
    {"cx", 2, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.cx(q[0], q[1]); }},
    {"cy", 2, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.cy(q[0], q[1]); }},
    {"cz", 2, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.cz(q[0], q[1]); }},
    {"swap", 2, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.swap(q[0], q[1]); }},
    {"ccx", 3, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.ccx(q[0], q[1], q[2]); }},
    {"cswap", 3, Angles::none, 0, [](Circuit& c, Qubits q, Values) { c.cswap(q[0], q[1], q[2]); }},
    {"rx", 1, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.rx(q[0], a[0]); }},
    {"ry", 1, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.ry(q[0], a[0]); }},
    {"rz", 1, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.rz(q[0], a[0]); }},
    {"crx", 2, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.crx(q[0], q[1], a[0]); }},
    {"cry", 2, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.cry(q[0], q[1], a[0]); }},
    {"crz", 2, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.crz(q[0], q[1], a[0]); }},
    {"cp", 2, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.cp(q[0], q[1], a[0]); }},
    {"cu1", 2, Angles::expression, 1, [](Circuit& c, Qubits q, Values a) { c.cp(q[0], q[1], a[0]); }},
    {"cu3", 2, Angles::list, 3, [](Circuit& c, Qubits q, Values a) { c.cu(q[0], q[1], a[0], a[1], a[2]); }},
    {"cu", 2, Angles::list, 3, [](Circuit& c, Qubits q, Values a) { c.cu(q[0], q[1], a[0], a[1], a[2]); }},
    {"U", 1, Angles::list, 3, [](Circuit& c, Qubits q, Values a) { c.u(q[0], a[0], a[1], a[2]); }},
    {"u", 1, Angles::list, 3, [](Circuit& c, Qubits q, Values a) { c.u(q[0], a[0], a[1], a[2]); }},
    {"u3", 1, Angles::list, 3, [](Circuit& c, Qubits q, Values a) { c.u(q[0], a[0], a[1], a[2]); }},
    {"u2", 1, Angles::list, 2, [](Circuit& c, Qubits q, Values a) { c.u(q[0], pi / 2, a[0], a[1]); }},
    {"u1", 1, Angles::list, 1, [](Circuit& c, Qubits q, Values a) { c.u(q[0], 0, 0, a[0]); }},
    {"p", 1, Angles::list, 1, [](Circuit& c, Qubits q, Values a) { c.u(q[0], 0, 0, a[0]); }},
    {"phase", 1, Angles::list, 1, [](Circuit& c, Qubits q, Values a) { c.u(q[0], 0, 0, a[0]); }},
};

// Which complaint comes first when several things are wrong is part of the behaviour: a list of
// angles is counted before the qubits, a single expression is evaluated after them.
void apply_built_in(Circuit& circuit, const BuiltIn& gate, const std::string& parameter_text,
                    const std::vector<std::size_t>& qubits, const AngleVars* vars) {
    std::vector<double> angles;
    if (gate.angles == Angles::list) {
        angles = eval_angle_list(parameter_text, vars);
        if (angles.size() != gate.n_angles) {
            qasm_error(std::string(gate.name) + ": expected " + std::to_string(gate.n_angles) +
                       (gate.n_angles == 1 ? " angle" : " angles"));
        }
    }
    if (qubits.size() != gate.n_qubits) {
        qasm_error(std::string(gate.name) + ": expected " + std::to_string(gate.n_qubits) + " qubits");
    }
    if (gate.angles == Angles::expression) angles.push_back(eval_angle(parameter_text, vars));
    gate.apply(circuit, qubits, angles);
}

// The gates after the first kinds, by the names the writer gives them (sx, rzz, cu4, id, ...).
const GateInfo* library_gate(const std::string& name) {
    for (std::uint32_t k = unitary_kind_count; k < kind_count; ++k) {
        const GateInfo* row = gate_info(static_cast<GateKind>(k));
        if (row->type == RecordType::gate && name == row->qasm_name) return row;
    }
    return nullptr;
}

// A list of exactly the kind's angles, counted before the qubits as for "cu3". Kept out of line:
// apply_statement recurses once per level of nested gate calls, and its frame would otherwise
// carry this one's locals on every level.
[[gnu::noinline]] void apply_library_gate(Circuit& circuit, const GateInfo& row,
                                          const std::string& parameter_text, std::vector<std::size_t> qubits,
                                          const AngleVars* vars) {
    Gate gate;
    gate.kind = row.kind;
    gate.params = eval_angle_list(parameter_text, vars);
    if (gate.params.size() != row.n_angles) {
        qasm_error(std::string(row.qasm_name) + ": expected " + std::to_string(row.n_angles) +
                   (row.n_angles == 1 ? " angle" : " angles"));
    }
    if (qubits.size() != row.n_qubits) {
        qasm_error(std::string(row.qasm_name) + ": expected " + std::to_string(row.n_qubits) + " qubits");
    }
    gate.qubits = std::move(qubits);
    circuit.add(std::move(gate));
}

}  // namespace

// The parameter text runs from "(" to the first ")", not the matching one, and everything after
// that ")" is the argument list: the reader slices text, it does not parse it. In a text that
// includes the library its gates are tried first: they differ from the built-in names only in
// "id", which is then a record rather than nothing.
void apply_statement(Circuit& circuit, const std::string& statement, const QubitResolver& resolve,
                     const AngleVars* vars, Reading& reading) {
    const std::string name = leading_identifier(statement);
    std::size_t position = name.size();
    while (position < statement.size() && is_space(statement[position])) ++position;
    std::string parameter_text;
    if (position < statement.size() && statement[position] == '(') {
        const std::size_t close = statement.find(')', position);
        if (close == std::string::npos) qasm_error("missing ')' in: " + statement);
        parameter_text = statement.substr(position + 1, close - position - 1);
        position = close + 1;
    }
    std::vector<std::size_t> qubits;
    for (const std::string& argument : split_list(statement.substr(position), ',')) {
        qubits.push_back(resolve(argument));
    }
    if (const GateInfo* row = reading.library ? library_gate(name) : nullptr) {
        apply_library_gate(circuit, *row, parameter_text, std::move(qubits), vars);
        return;
    }
    for (const BuiltIn& gate : built_ins) {
        if (name == gate.name) {
            apply_built_in(circuit, gate, parameter_text, qubits, vars);
            return;
        }
    }
    call_gate_definition(circuit, name, parameter_text, qubits, vars, reading);
}

}  // namespace vorn::internal
