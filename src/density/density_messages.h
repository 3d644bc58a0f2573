/*
 * Builds the density-matrix method's user-facing error texts and fixes the widest operation it
 * accepts. Each text starts with "simulate: ".
 */
#pragma once

#include <cstddef>
#include <string>

#include "vorn/simulation.h"

// The density-matrix method's error texts, each built in one place.
namespace vorn::internal {

// The widest operation a density matrix takes: a gate or a channel on up to this many qubits.
inline constexpr std::size_t max_channel_qubits = 6;

inline std::string density_width_message(std::size_t n_qubits) {
    // The byte count in the text follows from 4^n complex entries of 16 bytes each.
    return "simulate: the density-matrix method runs circuits of at most " +
           std::to_string(max_density_qubits) + " qubits (it holds 16 * 4^n bytes); this one has " +
           std::to_string(n_qubits) + ": use method 'trajectory' for wider noisy circuits";
}

inline std::string density_qubit_message(std::size_t qubit, std::size_t n_qubits) {
    return "simulate: qubit " + std::to_string(qubit) + " is outside the " + std::to_string(n_qubits) +
           "-qubit density matrix";
}

inline std::string density_repeated_qubit_message(std::size_t qubit) {
    return "simulate: qubit " + std::to_string(qubit) + " is listed twice in one operation";
}

inline std::string density_matrix_size_message(std::size_t k, std::size_t entries) {
    // Width is checked first, so an operation wider than the limit is reported as too wide rather
    // than as having wrongly sized matrices.
    if (k > max_channel_qubits)
        return "simulate: the density-matrix method applies operations on at most " +
               std::to_string(max_channel_qubits) + " qubits, got " + std::to_string(k);
    // An operation on k qubits needs 4^k entries: for k = 2 the text reads "needs matrices of 16
    // entries, got" followed by the actual count.
    return "simulate: an operation on " + std::to_string(k) + " qubits needs matrices of " +
           std::to_string(std::size_t{1} << (2 * k)) + " entries, got " + std::to_string(entries);
}

inline constexpr const char* density_lost_trace_message =
    "simulate: the density matrix lost its whole trace (a number that is not finite reached it), so "
    "it holds no state to draw from";

inline std::string density_branches_message(std::size_t branches, std::size_t n_qubits) {
    // The branch count is the number of classical-register values held at once, each carrying its
    // own density matrix.
    return "simulate: the density-matrix method would hold " + std::to_string(branches) +
           " density matrices of " + std::to_string(n_qubits) +
           " qubits at once (one per value of the classical register read by later "
           "conditions), more than the available memory";
}

}  // namespace vorn::internal
