#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/statevector.h"

// A circuit lowered once into a flat, checked list of instructions: blocks inlined through their
// qubit maps, every qubit already translated to a qubit of the state. The runners plan over this
// list (the exact rule, wide fusion) and then execute the plan on a state.
namespace vorn::internal {

struct Instruction {
    enum class Op {
        gate,        // a unitary record (kinds 0..23) on `qubits`, or an unknown kind on none
        probe,       // capture the state under gate->label
        fence,       // a measurement or a barrier: nothing moves past it
        block_edge,  // the start or end of an inlined block
    };
    Op op;
    const Gate* gate;                 // the record; null for a block edge
    std::vector<std::size_t> qubits;  // translated, in the record's order (gates only)
};

using Program = std::vector<Instruction>;

// Checks every record of the circuit and of its blocks, throwing before anything is returned, and
// flattens it. The records stay owned by the circuit, which must outlive the program.
Program lower(const Circuit& circuit, const std::vector<std::size_t>& qubit_map, std::size_t n_qubits);

// The refusal of a reset, a conditioned operation or a noise record (the kinds a circuit is
// simulated shot by shot for) by a part that works on one state; `prefix` names that part.
std::string shot_by_shot_record_message(const std::string& prefix, GateKind kind);

// The qubit count of a state whose size is a power of two; refuses any other size.
std::size_t state_qubit_count(const State& state);

}  // namespace vorn::internal
