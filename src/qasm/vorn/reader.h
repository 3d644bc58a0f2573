#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qasm/angle_expression.h"
#include "qasm/limits.h"
#include "qasm/vorn/gate_definitions.h"
#include "vorn/circuit.h"

// The library's own dialect is read by slicing text: whole statements cut at ";" and plain string
// searches within them, no tokenizer. These are its pieces.
namespace vorn::internal {

// The registers of one kind, laid out one after another in declaration order.
struct Register {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct RegisterTable {
    std::map<std::string, Register> registers;
    std::size_t total_bits = 0;
};

// Turns the text of one qubit argument into a qubit index of the circuit being filled.
using QubitResolver = std::function<std::size_t(const std::string&)>;

std::string strip_comments(const std::string& source);
std::vector<std::string> split_statements(const std::string& text);

// "qreg name[size]" or "creg name[size]". The table's total may not exceed `max_total`.
void declare_register(const std::string& statement, RegisterTable& table, std::size_t max_total);

// "name[index]" as a flat index of the table.
std::size_t resolve_indexed(const RegisterTable& table, const std::string& argument);

// A gate statement: a built-in gate, a gate of the library (when the text includes it) or a call
// of a user gate.
void apply_statement(Circuit& circuit, const std::string& statement, const QubitResolver& resolve,
                     const AngleVars* vars, Reading& reading);

}  // namespace vorn::internal
