#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <string>

#include "vorn/circuit.h"

// The lowering's own refusal texts, each built in one place. Those that a caller's prefix names
// come without it (see Refusal); the qubit-map ones concern only the state-vector runner's callers,
// which hand it a map of their own, and carry its prefix.
namespace vorn::internal {

inline std::string unmapped_qubit_message(std::size_t index, std::size_t map_size) {
    return "vorn: qubit index " + std::to_string(index) + " has no entry in a qubit map of " +
           std::to_string(map_size) + " entries";
}

inline std::string state_qubit_message(std::size_t index, std::size_t n_qubits) {
    return "vorn: qubit index " + std::to_string(index) + " is out of range for a " +
           std::to_string(n_qubits) + "-qubit state";
}

inline constexpr const char* malformed_conditioned_text = "a conditioned record is malformed";

// A reset, a conditioned operation or a noise record, refused by a caller that keeps one state.
inline std::string single_state_text(GateKind kind) {
    const char* what = kind == GateKind::reset         ? "a reset"
                       : kind == GateKind::conditioned ? "a conditioned operation"
                                                       : "noise (channels or readout errors)";
    return std::string("a circuit with ") + what +
           " has no single final state; simulate it shot by shot (vorn.simulate(c, method=\"trajectory\"))";
}

// A gate angle that is NaN or infinite, refused by the calls that ask for finite angles (see
// Lowering::finite_angles). `record` is the top-level record that is or holds the gate.
inline std::string non_finite_angle_message(std::size_t record, const char* record_name, const char* gate_name,
                                            double angle) {
    const char* value = std::isnan(angle) ? "nan" : angle > 0 ? "inf" : "-inf";
    const std::string where = std::string("simulate: record ") + std::to_string(record) + " (" + record_name + ")";
    const std::string what = record_name == std::string(gate_name)
                                 ? where + " has the non-finite angle "
                                 : where + ": its " + gate_name + " gate has the non-finite angle ";
    return what + value + "; every gate angle must be a finite number";
}

}  // namespace vorn::internal
