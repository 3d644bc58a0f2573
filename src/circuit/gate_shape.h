#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "circuit/messages.h"
#include "vorn/circuit.h"

// What a record of each kind reads from its qubit and angle lists. Circuit::add checks qubit ranges
// and repetitions but not these counts, so every part that reads a record by position (runner,
// back ends, writer, renderer) takes them from here.
namespace vorn::internal {

// Kinds 0..23 are the first unitary kinds, the ones the library's own OpenQASM reader knows in any
// text; the standard gates from 28 on are unitary too (is_unitary in the catalog tells them all).
inline constexpr std::uint32_t unitary_kind_count = 24;

struct GateShape {
    const char* name;      // the kind's lower-case name, as error texts print it
    std::size_t n_qubits;  // qubit entries read; entries beyond are ignored
    std::size_t n_angles;  // angles read; entries beyond are ignored
};

// Any kind: a measurement reads one qubit; barriers, blocks and probes take any qubit list (a
// block's width is its sub-circuit's, checked apart); unknown kinds read nothing.
inline GateShape gate_shape(GateKind kind) {
    const GateInfo* info = gate_info(kind);
    if (info == nullptr) return {"unknown", 0, 0};
    return {info->name, info->n_qubits, info->n_angles};
}

inline std::string short_record_message(const std::string& prefix, const char* name, std::size_t needed,
                                        const char* what, std::size_t given) {
    return prefix + "a " + name + " gate needs " + std::to_string(needed) + " " + what + ", got " +
           std::to_string(given);
}

// Refuses a record with fewer qubit entries or angles than its kind reads rather than reading past
// its lists; `prefix` names the refusing part ("vorn: ", "qasm: ", ...).
inline void require_gate_shape(const std::string& prefix, const Gate& gate) {
    const GateShape shape = gate_shape(gate.kind);
    if (gate.qubits.size() < shape.n_qubits) {
        throw std::invalid_argument(
            short_record_message(prefix, shape.name, shape.n_qubits, "qubits", gate.qubits.size()));
    }
    if (gate.params.size() < shape.n_angles) {
        throw std::invalid_argument(
            short_record_message(prefix, shape.name, shape.n_angles, "angles", gate.params.size()));
    }
}

// A block must hold a sub-circuit and list an outer qubit for every inner qubit (entries beyond the
// sub-circuit's width are never read); a shorter list would leave inner qubits mapped onto whatever
// the missing entries default to. `open` holds the circuits being walked, so that a block that
// (through a hand-made cycle) contains itself is refused rather than followed for ever.
inline void require_sound_block(const std::string& prefix, const Gate& gate,
                                const std::vector<const Circuit*>& open) {
    if (!gate.sub) throw std::invalid_argument(null_block_message(prefix, gate.label));
    if (gate.qubits.size() < gate.sub->n_qubits()) {
        throw std::invalid_argument(
            short_block_message(prefix, gate.label, gate.qubits.size(), gate.sub->n_qubits()));
    }
    if (std::find(open.begin(), open.end(), gate.sub.get()) != open.end()) {
        throw std::invalid_argument(self_block_message(prefix, gate.label));
    }
}

// The qubit map of a walk's top circuit: qubit j is qubit j.
inline std::vector<std::size_t> identity_map(std::size_t n) {
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    return map;
}

// The inner qubit map of a block passed by require_sound_block: inner qubit i stands for outer map
// entry gate.qubits[i].
inline std::vector<std::size_t> block_map(const Gate& gate, const std::vector<std::size_t>& outer_map) {
    std::vector<std::size_t> map(gate.sub->n_qubits());
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = outer_map[gate.qubits[i]];
    return map;
}

}  // namespace vorn::internal
