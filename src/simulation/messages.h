/*
 * Error texts for the simulation subsystem, each a constant string or a small builder that splices
 * counts or a character into a fixed sentence.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/circuit.h"

// The simulation subsystem's error texts, each built in one place.
namespace vorn::internal {

// Fixed text with nothing spliced in, for an expval asked of a simulation run shot by shot.
inline constexpr const char* shot_by_shot_expval_message =
    "expval: a circuit simulated shot by shot has no single final state; use the counts of its shots";

// The circuit-level expval of a circuit the chosen method would simulate shot by shot.
inline std::string shot_by_shot_circuit_expval_message(std::size_t max_exact_qubits) {
    // max_exact_qubits is spliced in as the qubit limit named for the density-matrix method; e.g.
    // 10 reads "of at most 10 qubits".
    return "expval: a circuit with a reset, a conditioned operation or noise has no single final state; "
           "simulate it shot by shot (vorn.simulate(c, method=\"trajectory\")) and use the counts of its "
           "shots, or take the exact value of a circuit of at most " +
           std::to_string(max_exact_qubits) + " qubits from vorn.simulate(c, method=\"density_matrix\")";
}

// A state's qubit count is taken as log2 of its amplitude count, so that count must be a power of
// two.
inline constexpr const char* state_size_message = "expval: state size is not a power of two";
inline constexpr const char* pauli_length_message =
    "expval: Pauli string length must equal the number of qubits";
inline constexpr const char* non_clifford_message = "stabilizer backend: non-Clifford gate encountered";
inline constexpr const char* requires_clifford_message =
    "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use Method::Auto or "
    "Method::StateVector";
inline constexpr const char* requires_pauli_noise_message =
    "stabilizer backend requires Pauli noise (depolarizing, bit flip, phase flip or Pauli channels); use "
    "Method::Auto or Method::Trajectory";
// The Pauli-frame method refuses what the tableau refuses shot by shot.
inline constexpr const char* frames_requires_clifford_message =
    "frames backend requires a Clifford circuit (it contains a non-Clifford gate); use Method::Auto or "
    "Method::Trajectory";
inline constexpr const char* frames_requires_pauli_noise_message =
    "frames backend requires Pauli noise (depolarizing, bit flip, phase flip or Pauli channels); use "
    "Method::Auto or Method::Trajectory";
// The adjoint pass reads double amplitudes only.
inline constexpr const char* single_precision_gradient_message =
    "gradient: the adjoint pass runs in double precision; compile the circuit with precision='double' (the "
    "default) to differentiate it";
inline constexpr const char* unreachable_method_message = "simulate: unreachable method";
// measure raises this for a state with no amplitudes, before any engine output is drawn.
inline constexpr const char* empty_state_message = "measure: the state has no amplitudes";

inline std::string pauli_character_message(char c) {
    // The offending character is placed between single quotes, e.g. 'Q' gives "invalid Pauli
    // character 'Q'".
    return std::string("expval: invalid Pauli character '") + c + "'";
}

// Records below can only come from hand-built gates stored through Circuit::add.
inline std::string clbit_outside_register_message(std::size_t clbit, std::size_t n_clbits) {
    return "simulate: measurement into classical bit " + std::to_string(clbit) + " is outside the " +
           std::to_string(n_clbits) + "-bit classical register";
}

// Steps lowered from hand-built records: a condition or a measurement (or readout error) whose
// classical bit lies beyond the register.
inline std::string condition_clbit_outside_message(std::size_t clbit, std::size_t n_clbits) {
    return "simulate: a condition reads classical bit " + std::to_string(clbit) + " outside the " +
           std::to_string(n_clbits) + "-bit classical register";
}

inline std::string written_clbit_outside_message(std::size_t clbit, std::size_t n_clbits) {
    // For a measurement or readout error whose written bit lies beyond the register; the bit and
    // the register width are both spliced in.
    return "simulate: a measurement writes classical bit " + std::to_string(clbit) + " outside the " +
           std::to_string(n_clbits) + "-bit classical register";
}

inline std::string unknown_gate_kind_message(GateKind kind) {
    return "simulate: unknown gate kind " + std::to_string(static_cast<std::uint32_t>(kind));
}

inline std::string shot_table_size_message(std::size_t shots, std::size_t width) {
    // Both counts are spliced in; e.g. 3 shots of 5 bits reads "a table of 3 shots of 5 bits is
    // too large".
    return "sample_many: a table of " + std::to_string(shots) + " shots of " + std::to_string(width) +
           " bits is too large";
}

inline std::string shot_width_message(std::size_t got, std::size_t width) {
    return "sample_many: a shot of " + std::to_string(got) + " bits in a table " + std::to_string(width) +
           " bits wide";
}

inline std::string packed_width_message(std::size_t width) {
    // A packed key holds one bit per register bit, so a register wider than 64 bits is refused.
    return "sample_keys: a register of " + std::to_string(width) + " bits does not fit a 64-bit key";
}

inline constexpr const char* zero_shots_message = "sample_many: shots must be at least 1";

inline std::string initial_state_size_message(std::size_t n_qubits, std::size_t amplitudes) {
    // Below 64 qubits the count is written out as 1 << n, e.g. 3 qubits gives 8. From 64 up the
    // shift is not taken and the text reads 2^n, e.g. 2^70.
    const std::string needed =
        n_qubits < 64 ? std::to_string(std::size_t{1} << n_qubits) : "2^" + std::to_string(n_qubits);
    return "run: a " + std::to_string(n_qubits) + "-qubit circuit needs an initial state of " + needed +
           " amplitudes, got " + std::to_string(amplitudes);
}

}  // namespace vorn::internal
