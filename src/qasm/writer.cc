/*
 * Writes the OpenQASM 2.0 pieces shared by the writers: angles as text that reads back bit for
 * bit, qubit names, unitary statements, gate definitions and the assembled text. BlockDefinitions
 * names block definitions: a caller asks known for the object and label, and on a miss writes the
 * body and calls define, which reuses the name of an equal definition or writes a new one to the
 * definitions stream that qasm_text places after the include line.
 */
#include "qasm/writer.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "circuit/angle_text.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "qasm/angle_expression.h"

namespace vorn::internal {
namespace {

// Compares bit patterns, so -0 and +0 differ and equality is exact, not approximate.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool reads_back(const std::string& text, double radians) {
    try {
        // A text that eval_angle rejects with std::runtime_error counts as not reading back.
        return same_bits(eval_angle(text, nullptr), radians);
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The first of 15, 16 and 17 significant digits that converts back to the very double; 17 always
// does for a finite double whose magnitude is not subnormal.
std::string shortest_decimal(double value) {
    std::string text;
    for (int digits = 15; digits <= 17; ++digits) {
        std::ostringstream out;
        // The classic locale keeps "." as the decimal point whatever the global locale is.
        out.imbue(std::locale::classic());
        out.precision(digits);
        out << value;
        text = out.str();
        // Example: for 0.1, 15 digits give "0.1", which converts back to the same double, so the
        // loop stops; if no precision matches, the 17-digit text is kept.
        if (same_bits(std::strtod(text.c_str(), nullptr), value)) break;
    }
    return text;
}

}  // namespace

std::string format_angle(double radians) { return angle_text(radians, qasm_angle_style); }

// A subnormal magnitude has no decimal that the readers take (the conversion reports a range
// error), so it is written as a normal decimal divided by 2^64, both steps exact.
std::string exact_angle(double radians) {
    std::string text = format_angle(radians);
    // For -0, when format_angle's text reads back as +0 the bits differ, and the zero check below
    // skips the subnormal branch, so shortest_decimal writes "-0".
    if (!std::isfinite(radians) || reads_back(text, radians)) return text;
    if (radians != 0.0 && std::fabs(radians) < DBL_MIN)
        return shortest_decimal(std::ldexp(radians, 64)) + "/18446744073709551616";
    return shortest_decimal(radians);
}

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

void write_unitary_statement(std::ostream& out, const char* name, const Gate& gate, const QubitNamer& qubit) {
    const GateShape shape = gate_shape(gate.kind);
    out << name;
    // As many angles are read as the kind's shape says; the vorn writer checks the record with
    // require_gate_shape first. Example: one angle and two qubits give "name(a) q[0],q[1];".
    for (std::size_t i = 0; i < shape.n_angles; ++i) out << (i == 0 ? "(" : ",") << exact_angle(gate.params[i]);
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
    // Example: the body "h q0;\n\ncx q0,q1;" gives two indented lines; the empty line is dropped
    // and the last line is written without a trailing break.
    while (begin < body.size()) {
        std::size_t end = body.find('\n', begin);
        if (end == std::string::npos) end = body.size();
        if (end > begin) out << "  " << std::string_view(body).substr(begin, end - begin) << "\n";
        begin = end + 1;
    }
    out << "}\n";
}

void write_kind_definition(std::ostream& out, const std::string& name, GateKind kind) {
    const GateInfo& row = *gate_info(kind);
    std::string body;
    for (const std::string& statement : definition_body(row)) body += statement + ";\n";
    write_gate_definition(out, name, row.standard.params, row.n_qubits, body);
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
    // Two blocks with equal label, width and body share one name even when they are different
    // objects.
    const std::string key = label + "#" + std::to_string(sub.n_qubits()) + '\x1f' + body;
    const auto found = name_by_key_.find(key);
    if (found != name_by_key_.end()) {
        name_by_object_.emplace(std::make_pair(&sub, label), found->second);
        return found->second;
    }
    std::string name = base;
    // Example: if base "sx" is taken, the name becomes "sx_2", then "sx_3" if that is taken too.
    for (std::size_t k = 2; used_names_.count(name) != 0; ++k) name = base + "_" + std::to_string(k);
    used_names_.insert(name);
    name_by_key_.emplace(key, name);
    name_by_object_.emplace(std::make_pair(&sub, label), name);
    write_gate_definition(out, name, "", sub.n_qubits(), body);
    return name;
}

}  // namespace vorn::internal
