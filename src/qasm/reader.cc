/*
 * Reads OpenQASM text into a Circuit: comments are removed, the rest is cut into statements, and
 * two passes run over them. The first pass declares quantum and classical registers into their
 * RegisterTables and collects gate definitions. The second builds a circuit as wide as the quantum
 * table's total and applies the remaining statements in text order, resolving "name[index]"
 * arguments through the tables into flat indices. One Expansion is shared by every gate call of
 * the reading.
 */
#include "qasm/reader.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "qasm/text.h"
#include "vorn/qasm.h"

namespace vorn {
namespace internal {

std::string strip_comments(const std::string& source) {
    std::string cleaned;
    cleaned.reserve(source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (source[i] == '/' && next == '/') {
            // A line comment is dropped up to its newline, which the next round copies, so line
            // breaks survive; with no newline the rest of the text goes.
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (source[i] == '/' && next == '*') {
            const std::size_t close = source.find("*/", i + 2);
            // An unterminated block comment drops everything from its opening on.
            if (close == std::string::npos) break;
            i = close + 2;
        } else {
            cleaned += source[i++];
        }
    }
    return cleaned;
}

// ';' ends a statement only outside braces, and the '}' that closes the outermost brace ends one
// too, so a gate definition is a single statement.
std::vector<std::string> split_statements(const std::string& text) {
    std::vector<std::string> statements;
    std::string current;
    std::size_t depth = 0;
    const auto finish = [&] {
        std::string statement = trim(current);
        if (!statement.empty()) statements.push_back(std::move(statement));
        current.clear();
        depth = 0;
    };
    for (const char c : text) {
        if (c == '{') {
            current += c;
            ++depth;
        } else if (c == '}') {
            current += c;
            if (depth > 0) --depth;
            // "gate g a { h a; } h q[0];" gives "gate g a { h a; }" and "h q[0]": the inner ';' is
            // kept because depth is 1 there. A stray '}' at depth 0 also ends the current
            // statement.
            if (depth == 0) finish();
        } else if (c == ';' && depth == 0) {
            finish();
        } else {
            current += c;
        }
    }
    // Text after the last ';' becomes a statement too, so a missing final ';' is accepted.
    finish();
    return statements;
}

void declare_register(const std::string& statement, RegisterTable& table, std::size_t max_total) {
    // Both keywords are four characters long, so substr(4) leaves the rest.
    const std::string rest = trim(statement.substr(4));
    const std::size_t open = rest.find('[');
    const std::size_t close = open == std::string::npos ? std::string::npos : rest.find(']', open);
    if (close == std::string::npos) qasm_error("malformed declaration: " + statement);
    const std::string name = trim(rest.substr(0, open));
    // Base 10; stoul throws its own standard exceptions for text that is not a number or does not
    // fit, not the qasm: error.
    const std::size_t size = std::stoul(trim(rest.substr(open + 1, close - open - 1)), nullptr, 10);
    // Written as a subtraction so the check cannot overflow: total_bits never exceeds max_total,
    // so the difference is the room left. creg passes the largest size_t, so there only the sum is
    // bounded.
    if (size > max_total - table.total_bits) {
        qasm_error(statement.substr(0, 4) + " sizes add up to more than " + std::to_string(max_total));
    }
    // A name declared again points at its new bits, while the earlier bits stay in the total.
    table.registers[name] = Register{table.total_bits, size};
    table.total_bits += size;
}

std::size_t resolve_indexed(const RegisterTable& table, const std::string& argument) {
    const std::size_t open = argument.find('[');
    const std::size_t close = argument.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        qasm_error("expected indexed register, got: " + argument);
    }
    const std::string name = trim(argument.substr(0, open));
    const std::size_t index = std::stoul(trim(argument.substr(open + 1, close - open - 1)), nullptr, 10);
    const auto found = table.registers.find(name);
    if (found == table.registers.end()) qasm_error("unknown register: " + name);
    if (index >= found->second.size) qasm_error("index out of range: " + argument);
    // Offsets follow declaration order: with "qreg a[2]; qreg b[3];" the argument b[1] is flat
    // index 3.
    return found->second.offset + index;
}

}  // namespace internal

namespace {

using internal::RegisterTable;

void apply_measure(Circuit& circuit, const std::string& statement, const RegisterTable& qregs,
                   const RegisterTable& cregs) {
    const std::size_t arrow = statement.find("->");
    if (arrow == std::string::npos) internal::qasm_error("measure needs '->': " + statement);
    // substr(7) skips "measure"; the qubit text runs up to "->" and the bit text follows it.
    const std::size_t qubit =
        internal::resolve_indexed(qregs, internal::trim(statement.substr(7, arrow - 7)));
    const std::size_t bit = internal::resolve_indexed(cregs, internal::trim(statement.substr(arrow + 2)));
    circuit.measure(qubit, bit);
}

// An indexed argument names one qubit, a bare name a whole register.
void apply_barrier(Circuit& circuit, const std::string& statement, const RegisterTable& qregs) {
    std::vector<std::size_t> qubits;
    for (const std::string& argument : internal::split_list(statement.substr(7), ',')) {
        if (argument.find('[') != std::string::npos) {
            qubits.push_back(internal::resolve_indexed(qregs, argument));
            continue;
        }
        const auto found = qregs.registers.find(argument);
        if (found == qregs.registers.end()) internal::qasm_error("unknown register: " + argument);
        // A whole register stands for each of its qubits in order.
        for (std::size_t i = 0; i < found->second.size; ++i) qubits.push_back(found->second.offset + i);
    }
    circuit.barrier(qubits, "");
}

}  // namespace

// Two passes over the statements: declarations and definitions first, so that registers and gates
// can be used before the statements that declare them; then the operations.
Circuit from_qasm(const std::string& source) {
    const std::vector<std::string> statements = internal::split_statements(internal::strip_comments(source));

    RegisterTable qregs;
    RegisterTable cregs;
    internal::GateDefinitions definitions;
    for (const std::string& statement : statements) {
        const std::string keyword = internal::leading_identifier(statement);
        if (keyword == "qreg") {
            internal::declare_register(statement, qregs, internal::max_qubits);
        } else if (keyword == "creg") {
            internal::declare_register(statement, cregs, std::numeric_limits<std::size_t>::max());
        } else if (keyword == "gate") {
            internal::parse_gate_definition(statement, definitions);
        }
    }

    // The width is fixed by the first pass, so a register declared after its first use still
    // counts.
    Circuit circuit(qregs.total_bits, "");
    const internal::QubitResolver resolve = [&qregs](const std::string& argument) {
        return internal::resolve_indexed(qregs, argument);
    };
    const internal::AngleVars no_vars;
    internal::Expansion expansion;
    for (const std::string& statement : statements) {
        const std::string keyword = internal::leading_identifier(statement);
        if (keyword == "OPENQASM" || keyword == "include" || keyword == "qreg" || keyword == "creg" ||
            keyword == "gate") {
            continue;
        }
        // This reader builds no conditioned or opaque gates and refuses them.
        if (keyword == "opaque" || keyword == "if") internal::qasm_error("unsupported construct: " + keyword);
        if (keyword == "measure") {
            apply_measure(circuit, statement, qregs, cregs);
        } else if (keyword == "barrier") {
            apply_barrier(circuit, statement, qregs);
        } else {
            // Any other keyword is a gate statement; the empty variable map leaves only pi and
            // numbers for top-level angles.
            internal::apply_statement(circuit, statement, resolve, &no_vars, definitions, expansion);
        }
    }
    return circuit;
}

}  // namespace vorn
