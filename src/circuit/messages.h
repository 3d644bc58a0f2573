/*
 * Formats the text of each error raised by circuit building, composing, inverting and parameter
 * binding, so every wording lives in one function. Most texts start with "vorn: ". The block texts
 * take the caller's prefix instead, so the refusing part names itself. The functions check
 * nothing; they only insert the given names and numbers, using std::to_string for decimal output.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The circuit model's error texts, each built in one place.
namespace vorn::internal {

// Given (5, 3), this gives "vorn: qubit index 5 is out of range for a 3-qubit circuit".
inline std::string qubit_out_of_range_message(std::size_t index, std::size_t n_qubits) {
    return "vorn: qubit index " + std::to_string(index) + " is out of range for a " +
           std::to_string(n_qubits) + "-qubit circuit";
}

inline std::string repeated_qubit_message(std::size_t index) {
    return "vorn: a gate cannot act on qubit " + std::to_string(index) + " more than once";
}

// The argument order, expected then given, follows the order of the text.
inline std::string append_width_message(std::size_t expected, std::size_t given) {
    return "vorn: append expects " + std::to_string(expected) + " qubits, got " + std::to_string(given);
}

inline std::string clbit_overflow_message(std::size_t clbit) {
    return "vorn: classical bit index " + std::to_string(clbit) + " is too large";
}

inline std::string wide_register_message(std::size_t clbit, std::size_t limit) {
    return "vorn: classical bit index " + std::to_string(clbit) +
           " would widen the classical register past " + std::to_string(limit) + " bits";
}

// A constant rather than a function, since it has no value to insert.
inline constexpr const char* empty_condition_message = "vorn: a condition reads at least one classical bit";

// The bound of 53 is part of the text; only the given count is inserted.
inline std::string wide_condition_message(std::size_t given) {
    return "vorn: a condition reads at most 53 classical bits, got " + std::to_string(given);
}

inline std::string condition_clbit_message(std::size_t clbit) {
    return "vorn: classical bit index " + std::to_string(clbit) + " is too large for a condition";
}

inline std::string repeated_condition_bit_message(std::size_t clbit) {
    return "vorn: a condition cannot read classical bit " + std::to_string(clbit) + " more than once";
}

// Given value 8 and 3 bits, this gives "condition value 8 does not fit in 3 classical bits".
inline std::string condition_value_message(std::uint64_t value, std::size_t n_bits) {
    return "vorn: condition value " + std::to_string(value) + " does not fit in " + std::to_string(n_bits) +
           " classical bits";
}

inline std::string conditioned_width_message(std::size_t expected, std::size_t given) {
    return "vorn: a conditioned operation of " + std::to_string(expected) + " qubits cannot be placed on " +
           std::to_string(given) + " qubits";
}

inline std::string nesting_depth_message(std::size_t limit) {
    return "vorn: blocks cannot be nested more than " + std::to_string(limit) + " levels deep";
}

// Block records stored by hand through Circuit::add; `prefix` names the refusing part ("vorn: ",
// "stepper: ", ...).
inline std::string short_block_message(const std::string& prefix, const std::string& label, std::size_t given,
                                       std::size_t needed) {
    // Takes given before needed, the reverse of append_width_message; passing them swapped prints
    // the counts the wrong way round.
    return prefix + "block '" + label + "' lists " + std::to_string(given) +
           " qubits but its sub-circuit has " + std::to_string(needed);
}

inline std::string null_block_message(const std::string& prefix, const std::string& label) {
    return prefix + "block '" + label + "' has no sub-circuit";
}

// The byte form's reading (circuit_from_bytes).
inline std::string unbuilt_message(const std::string& what) {
    return "vorn: the circuit bytes hold what no builder makes: " + what;
}

// The text states that allowed is idle plus one qubit per 8 bytes, but nothing here computes it,
// so the caller must pass a matching value; for example, idle 2 and 64 bytes give 10.
inline std::string loaded_qubits_message(std::uint64_t asked, std::size_t n_bytes, std::uint64_t allowed,
                                         std::uint64_t idle) {
    return "vorn: the circuit bytes ask for " + std::to_string(asked) + " qubits, but " +
           std::to_string(n_bytes) + " bytes may hold circuits of at most " + std::to_string(allowed) +
           " qubits in all (" + std::to_string(idle) + " that no record uses, and one for every 8 bytes)";
}

// Raised by require_sound_block when a block's sub-circuit is already among the circuits being
// walked.
inline std::string self_block_message(const std::string& prefix, const std::string& label) {
    return prefix + "block '" + label + "' contains itself";
}

}  // namespace vorn::internal

// Whole-circuit operations (circuit_algebra.h).
namespace vorn::internal {

inline std::string no_inverse_message(std::size_t position, const std::string& kind) {
    return "vorn: inverse: record " + std::to_string(position) + " ('" + kind +
           "') cannot be undone; only gates, barriers, probes and blocks of them have an inverse";
}

inline std::string compose_width_message(std::size_t other, std::size_t places) {
    return "vorn: compose places a circuit of " + std::to_string(other) + " qubits on " +
           std::to_string(places) + " qubits";
}

inline std::string compose_clbits_message(std::size_t other, std::size_t places) {
    return "vorn: compose places a circuit of " + std::to_string(other) + " classical bits on " +
           std::to_string(places) + " classical bits";
}

// `what` in the singular: "qubit" or "classical bit".
inline std::string compose_repeated_message(const char* what, std::size_t index) {
    // The first literal is wrapped in std::string so that + can join the const char* pieces; the
    // plural is made by appending "s".
    return std::string("vorn: compose maps two ") + what + "s onto " + what + " " + std::to_string(index);
}

inline std::string compose_unmapped_clbit_message(std::size_t clbit, std::size_t n_mapped) {
    return "vorn: compose: classical bit " + std::to_string(clbit) + " of the composed circuit lies beyond the " +
           std::to_string(n_mapped) + " classical bits that `clbits` maps";
}

}  // namespace vorn::internal

namespace vorn::internal {

// Symbolic angles: the one text for a free parameter where numbers are needed, and assign's.
inline std::string unbound_parameter_message(const std::string& name) {
    return "vorn: parameter '" + name + "' is unbound; give it a value with assign first";
}

// Raised by Circuit::note_parameters when a name is already held by a parameter with another id;
// the parameter list is then restored before the error leaves.
inline std::string parameter_name_clash_message(const std::string& name) {
    return "vorn: the circuit already has a different parameter named '" + name + "'";
}

// The positional assign passes the circuit's parameter count as expected and the number of values
// as given.
inline std::string assign_count_message(std::size_t expected, std::size_t given) {
    return "vorn: assign expects " + std::to_string(expected) + " values (one per parameter), got " +
           std::to_string(given);
}

// Raised by the pair form of assign for a parameter the circuit does not list.
inline std::string unknown_parameter_message(const std::string& name) {
    return "vorn: the circuit has no parameter '" + name + "'";
}

inline std::string expression_count_message(std::size_t expressions, std::size_t angles) {
    return "vorn: a record holds " + std::to_string(expressions) + " angle expressions for " +
           std::to_string(angles) + " angles";
}

}  // namespace vorn::internal
