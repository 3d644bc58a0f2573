#include "qasm/vorn/reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "circuit/messages.h"
#include "qasm/dialects.h"
#include "qasm/text.h"

namespace vorn {
namespace internal {

std::string strip_comments(const std::string& source) {
    std::string cleaned;
    cleaned.reserve(source.size());
    std::size_t i = 0;
    while (i < source.size()) {
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (source[i] == '/' && next == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (source[i] == '/' && next == '*') {
            const std::size_t close = source.find("*/", i + 2);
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
            if (depth == 0) finish();
        } else if (c == ';' && depth == 0) {
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return statements;
}

void declare_register(const std::string& statement, RegisterTable& table, std::size_t max_total) {
    const std::string rest = trim(statement.substr(4));
    const std::size_t open = rest.find('[');
    const std::size_t close = open == std::string::npos ? std::string::npos : rest.find(']', open);
    if (close == std::string::npos) qasm_error("malformed declaration: " + statement);
    const std::string name = trim(rest.substr(0, open));
    const std::size_t size = std::stoul(trim(rest.substr(open + 1, close - open - 1)), nullptr, 10);
    if (size > max_total - table.total_bits) {
        qasm_error(statement.substr(0, 4) + " sizes add up to more than " + std::to_string(max_total));
    }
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
    return found->second.offset + index;
}

}  // namespace internal

namespace {

using internal::RegisterTable;

// The one record of a measurement statement.
Gate measure_record(const std::string& statement, const RegisterTable& qregs, const RegisterTable& cregs) {
    const std::size_t arrow = statement.find("->");
    if (arrow == std::string::npos) internal::qasm_error("measure needs '->': " + statement);
    Gate gate;
    gate.kind = GateKind::measure;
    gate.qubits = {internal::resolve_indexed(qregs, internal::trim(statement.substr(7, arrow - 7)))};
    gate.clbit = internal::resolve_indexed(cregs, internal::trim(statement.substr(arrow + 2)));
    return gate;
}

void apply_measure(Circuit& circuit, const std::string& statement, const RegisterTable& qregs,
                   const RegisterTable& cregs) {
    const Gate gate = measure_record(statement, qregs, cregs);
    circuit.measure(gate.qubits[0], gate.clbit);
}

// An indexed argument names one qubit, a bare name a whole register. The qubits that whole
// registers stand for count toward the bound on what a text expands to, before they are listed:
// a short text could otherwise repeat a barrier over a huge register until memory runs out.
void apply_barrier(Circuit& circuit, const std::string& statement, const RegisterTable& qregs,
                   internal::Expansion& expansion) {
    std::vector<std::size_t> qubits;
    for (const std::string& argument : internal::split_list(statement.substr(7), ',')) {
        if (argument.find('[') != std::string::npos) {
            qubits.push_back(internal::resolve_indexed(qregs, argument));
            continue;
        }
        const auto found = qregs.registers.find(argument);
        if (found == qregs.registers.end()) internal::qasm_error("unknown register: " + argument);
        const std::size_t size = found->second.size;
        if (size > internal::max_expansion_cost - expansion.cost)
            internal::qasm_error(internal::wide_barrier_message(size, "text"));
        expansion.cost += size;
        for (std::size_t i = 0; i < size; ++i) qubits.push_back(found->second.offset + i);
    }
    circuit.barrier(qubits, "");
}

// The operations and registers of one text, read in the second pass.
struct Operations {
    const RegisterTable& qregs;
    const RegisterTable& cregs;
    internal::Reading& reading;
    internal::QubitResolver resolve;
    internal::AngleVars no_vars;

    void apply(Circuit& circuit, const std::string& statement);
    void apply_conditioned(Circuit& circuit, const std::string& statement);
};

// "if(reg==value) operation": the operation's one record under the condition that the whole
// register holds the value, as the writer writes each statement of a conditioned operation. The
// condition's checks (the value fits the register, at most 53 bits) are the circuit's own.
void Operations::apply_conditioned(Circuit& circuit, const std::string& statement) {
    std::size_t open = 2;  // after "if"
    while (open < statement.size() && internal::is_space(statement[open])) ++open;
    const std::size_t close = statement.find(')', open);
    const std::size_t equals = statement.find("==", open);
    if (open >= statement.size() || statement[open] != '(' || close == std::string::npos || equals > close)
        internal::qasm_error("malformed condition: " + statement);
    const std::string name = internal::trim(statement.substr(open + 1, equals - open - 1));
    const std::uint64_t value = std::stoull(internal::trim(statement.substr(equals + 2, close - equals - 2)), nullptr, 10);
    const auto found = cregs.registers.find(name);
    if (found == cregs.registers.end()) internal::qasm_error("unknown register: " + name);

    const std::string operation = internal::trim(statement.substr(close + 1));
    const std::string keyword = internal::leading_identifier(operation);
    for (const char* refused : {"if", "barrier", "gate", "opaque", "qreg", "creg", "include", "OPENQASM"}) {
        if (keyword == refused) internal::qasm_error("if applies to a gate, measure or reset, not " + keyword);
    }
    Circuit scratch(circuit.n_qubits());
    apply(scratch, operation);
    // Refused as the circuit refuses it, but before a register of any declared size is listed.
    if (found->second.size > internal::max_condition_bits)
        throw std::invalid_argument(internal::wide_condition_message(found->second.size));
    std::vector<std::size_t> bits(found->second.size);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = found->second.offset + i;
    // The bits read and written lie in registers the text declares, so the circuit's register may
    // be as wide as the text's, past the width conditioned alone widens it to.
    std::size_t needed = scratch.n_clbits();
    for (const std::size_t bit : bits) needed = std::max(needed, bit + 1);
    circuit.declare_clbits(needed);
    circuit.conditioned(bits, value, scratch.dag().nodes.at(0).gate);
}

void Operations::apply(Circuit& circuit, const std::string& statement) {
    const std::string keyword = internal::leading_identifier(statement);
    if (keyword == "OPENQASM" || keyword == "include" || keyword == "qreg" || keyword == "creg" ||
        keyword == "gate") {
        return;
    }
    if (keyword == "opaque" || (keyword == "if" && !reading.library))
        internal::qasm_error("unsupported construct: " + keyword);
    if (keyword == "if") {
        apply_conditioned(circuit, statement);
    } else if (keyword == "measure") {
        apply_measure(circuit, statement, qregs, cregs);
    } else if (keyword == "barrier") {
        apply_barrier(circuit, statement, qregs, reading.expansion);
    } else if (keyword == "reset" && reading.library) {
        circuit.reset(internal::resolve_indexed(qregs, internal::trim(statement.substr(5))));
    } else {
        internal::apply_statement(circuit, statement, resolve, &no_vars, reading);
    }
}

bool includes_library(const std::string& statement) {
    return internal::trim(statement.substr(7)) == "\"qelib1.inc\"";
}

}  // namespace

// Two passes over the statements: declarations, definitions and the include first, so that
// registers and gates can be used before the statements that declare them; then the operations.
Circuit internal::read_vorn_qasm(const std::string& source) {
    const std::vector<std::string> statements = split_statements(strip_comments(source));

    RegisterTable qregs;
    RegisterTable cregs;
    Reading reading;
    for (const std::string& statement : statements) {
        const std::string keyword = leading_identifier(statement);
        if (keyword == "qreg") {
            declare_register(statement, qregs, max_qubits);
        } else if (keyword == "creg") {
            declare_register(statement, cregs, std::numeric_limits<std::size_t>::max());
        } else if (keyword == "gate") {
            parse_gate_definition(statement, reading.definitions);
        } else if (keyword == "include" && includes_library(statement)) {
            reading.library = true;
        }
    }

    Circuit circuit(qregs.total_bits, "");
    Operations operations{qregs, cregs, reading,
                          [&qregs](const std::string& argument) { return resolve_indexed(qregs, argument); }, {}};
    for (const std::string& statement : statements) operations.apply(circuit, statement);
    return circuit;
}

}  // namespace vorn
