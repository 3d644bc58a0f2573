#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "qasm/classical_registers.h"
#include "vorn/circuit.h"

// The pieces of OpenQASM text that both dialects' writers put out the same way.
namespace vorn::internal {

// One angle as OpenQASM text: "0", a multiple of pi such as "-3*pi/4", or 15 significant digits.
std::string format_angle(double radians);

// The text the writers put out for an angle: format_angle's when it reads back as the very same
// double (as it does for every multiple of pi the builders make and every decimal of up to 15
// digits), otherwise the shortest decimal that does (at most 17 significant digits, "-0" for
// negative zero). Both dialects' readers read such text back bit for bit. Infinities and NaN have
// no text that any reader takes back; they are written as format_angle writes them.
std::string exact_angle(double radians);

// The language has no channel: both writers refuse noise records with these texts.
inline constexpr const char* noise_statement_message =
    "qasm: a noise channel has no OpenQASM statement; write the circuit without its noise";
inline constexpr const char* readout_statement_message =
    "qasm: a readout error has no OpenQASM statement; write the circuit without its noise";

using QubitNamer = std::function<std::string(std::size_t)>;

// "q[3]": how the top-level statements name qubit 3.
std::string top_level_qubit(std::size_t index);

// "q3": how a gate definition names its qubit 3.
std::string body_qubit(std::size_t index);

// "name(a0,a1) q,r;": a unitary record's statement, with the angles and qubit entries its kind
// reads; entry i is written as qubit(i).
void write_unitary_statement(std::ostream& out, const char* name, const Gate& gate, const QubitNamer& qubit);

// "gate name(params) q0,q1,... {", every non-empty line of `body` indented by two spaces, then "}".
// No parentheses when `params` is empty.
void write_gate_definition(std::ostream& out, const std::string& name, const std::string& params,
                           std::size_t n_qubits, const std::string& body);

// The standard-dialect definition of a gate kind's row (its parameters and body), named `name`.
void write_kind_definition(std::ostream& out, const std::string& name, GateKind kind);

// The whole text: header, gate definitions, quantum register, classical registers, statements.
std::string qasm_text(const std::string& definitions, std::size_t n_qubits,
                      const ClassicalRegisters& registers, const std::string& statements);

// The gate definitions of the blocks of one text. Blocks with the same label, width and body text
// share one definition. Blocks copied from one another share their sub-circuit object; its body
// text, and so its name, cannot change within one text, so each shared object is written once:
// otherwise a chain of blocks that each hold two copies of the previous one would take exponential
// time.
class BlockDefinitions {
public:
    // `taken`: names no definition may have.
    explicit BlockDefinitions(std::set<std::string> taken = {}) : used_names_(std::move(taken)) {}

    // The name already given to this object under this label, or nullptr.
    const std::string* known(const Circuit& sub, const std::string& label) const;

    // The name of the definition of `sub` with this body text (statements written on q0, q1, ...).
    // A new definition is named `base`, or the first of base_2, base_3, ... not yet taken, and
    // written to `out`.
    std::string define(const Circuit& sub, const std::string& label, const std::string& base,
                       const std::string& body, std::ostream& out);

private:
    std::set<std::string> used_names_;
    std::map<std::string, std::string> name_by_key_;
    std::map<std::pair<const Circuit*, std::string>, std::string> name_by_object_;
};

}  // namespace vorn::internal
