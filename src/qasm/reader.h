#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qasm/angle_expression.h"
#include "qasm/gate_definitions.h"
#include "vorn/circuit.h"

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

// A circuit object is not a state: it can be read with far more qubits than any simulation holds.
// The bound only keeps a short text such as "qreg q[100000000000];" from demanding terabytes.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::size_t max_qubits = std::size_t{1} << 12;
#else
inline constexpr std::size_t max_qubits = std::size_t{1} << 24;
#endif

// Turns the text of one qubit argument into a qubit index of the circuit being filled.
using QubitResolver = std::function<std::size_t(const std::string&)>;

std::string strip_comments(const std::string& source);
std::vector<std::string> split_statements(const std::string& text);

// "qreg name[size]" or "creg name[size]". The table's total may not exceed `max_total`.
void declare_register(const std::string& statement, RegisterTable& table, std::size_t max_total);

// "name[index]" as a flat index of the table.
std::size_t resolve_indexed(const RegisterTable& table, const std::string& argument);

// A gate statement: a built-in gate or a call of a user gate.
void apply_statement(Circuit& circuit, const std::string& statement, const QubitResolver& resolve,
                     const AngleVars* vars, const GateDefinitions& definitions, Expansion& expansion);

}  // namespace vorn::internal
