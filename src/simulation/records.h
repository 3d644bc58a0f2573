#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "simulation/messages.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"

// Checks for records that Circuit::add accepts but that break the builder's invariants (it checks
// qubit ranges and repetitions, not how many qubits a kind uses).
namespace vorn::internal {

inline constexpr const char* unitary_kind_names[24] = {
    "h",  "x",  "y",  "z",  "s",   "sdg", "t",   "tdg", "rx", "ry",   "rz",  "u",
    "ch", "cx", "cy", "cz", "crx", "cry", "crz", "cu",  "cp", "swap", "ccx", "cswap",
};

// The qubits a record of unitary kind (0..23) acts on.
inline std::size_t unitary_arity(GateKind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    if (k >= static_cast<std::uint32_t>(GateKind::ccx)) return 3;
    if (k >= static_cast<std::uint32_t>(GateKind::ch)) return 2;
    return 1;
}

// The angles a record of unitary kind (0..23) reads.
inline std::size_t unitary_angle_count(GateKind kind) {
    switch (kind) {
        case GateKind::rx:
        case GateKind::ry:
        case GateKind::rz:
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cp:
            return 1;
        case GateKind::u:
        case GateKind::cu:
            return 3;
        default:
            return 0;
    }
}

// Entries beyond what the kind reads are ignored, as the runner ignores them.
inline void require_unitary_shape(const char* origin, const Gate& gate) {
    const char* name = unitary_kind_names[static_cast<std::uint32_t>(gate.kind)];
    const std::size_t qubits = unitary_arity(gate.kind);
    if (gate.qubits.size() < qubits) {
        throw std::invalid_argument(short_gate_message(origin, name, gate.qubits.size(), qubits));
    }
    const std::size_t angles = unitary_angle_count(gate.kind);
    if (gate.params.size() < angles) {
        throw std::invalid_argument(short_angles_message(origin, name, gate.params.size(), angles));
    }
}

// A block must hold a sub-circuit and list an outer qubit for every inner qubit; a shorter list
// would leave inner qubits mapped onto whatever the missing entries default to. Entries beyond the
// sub-circuit's width are never read.
inline void require_sound_block(const char* origin, const Gate& gate) {
    if (!gate.sub) throw std::invalid_argument(null_block_message(origin, gate.label));
    if (gate.qubits.size() < gate.sub->n_qubits()) {
        throw std::invalid_argument(
            block_width_message(origin, gate.label, gate.qubits.size(), gate.sub->n_qubits()));
    }
}

// Every pair must name a bit of the register; sampling writes register[clbit] unchecked.
inline void require_clbits_in_register(const MeasurementList& measurements) {
    for (const auto& [qubit, clbit] : measurements.pairs) {
        if (clbit >= measurements.n_clbits) {
            throw std::invalid_argument(clbit_outside_register_message(clbit, measurements.n_clbits));
        }
    }
}

// The inner qubit map of a block checked by require_sound_block: inner qubit i stands for outer map entry
// gate.qubits[i].
inline std::vector<std::size_t> block_map(const Gate& gate, const std::vector<std::size_t>& outer_map) {
    std::vector<std::size_t> map(gate.sub->n_qubits(), 0);
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = outer_map[gate.qubits[i]];
    return map;
}

}  // namespace vorn::internal
