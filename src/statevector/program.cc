#include "statevector/program.h"

#include <bit>
#include <stdexcept>
#include <string>

#include "circuit/gate_shape.h"
#include "circuit/messages.h"

namespace vorn::internal {
namespace {

constexpr const char* kPrefix = "vorn: ";

// The runner's own error texts, each built in one place.
std::string unmapped_qubit_message(std::size_t index, std::size_t map_size) {
    return "vorn: qubit index " + std::to_string(index) + " has no entry in a qubit map of " +
           std::to_string(map_size) + " entries";
}

std::string state_qubit_message(std::size_t index, std::size_t n_qubits) {
    return "vorn: qubit index " + std::to_string(index) + " is out of range for a " +
           std::to_string(n_qubits) + "-qubit state";
}

std::string state_size_message(std::size_t size) {
    return "vorn: a state of " + std::to_string(size) + " amplitudes does not hold a power of two";
}

std::size_t mapped(std::size_t q, const std::vector<std::size_t>& qubit_map) {
    if (q >= qubit_map.size()) throw std::invalid_argument(unmapped_qubit_message(q, qubit_map.size()));
    return qubit_map[q];
}

// Records stored by hand through Circuit::add can break what the builder guarantees, so every record
// is checked here, once. `open` holds the circuits being lowered, to refuse a block that (through a
// hand-made cycle) contains itself.
void lower_into(Program& program, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                std::size_t n_qubits, std::vector<const Circuit*>& open) {
    open.push_back(&circuit);
    for (const DagNode& node : circuit.dag().nodes) {
        poll_interrupt();
        const Gate& gate = node.gate;
        switch (gate.kind) {
            case GateKind::block: {
                require_sound_block(kPrefix, gate, open);
                // The outer map is the caller's here, so each entry is checked before it is read.
                std::vector<std::size_t> sub_map(gate.sub->n_qubits());
                for (std::size_t i = 0; i < sub_map.size(); ++i)
                    sub_map[i] = mapped(gate.qubits[i], qubit_map);
                program.push_back({Instruction::Op::block_edge, nullptr, {}});
                lower_into(program, *gate.sub, sub_map, n_qubits, open);
                program.push_back({Instruction::Op::block_edge, nullptr, {}});
                continue;
            }
            case GateKind::probe:
                program.push_back({Instruction::Op::probe, &gate, {}});
                continue;
            case GateKind::measure:
            case GateKind::barrier:
                program.push_back({Instruction::Op::fence, &gate, {}});
                continue;
            case GateKind::reset:
            case GateKind::conditioned:
            case GateKind::noise:
            case GateKind::readout_error:
                // None of these has a single outcome on one state: such circuits run shot by shot.
                throw std::invalid_argument(shot_by_shot_record_message(kPrefix, gate.kind));
            default:
                break;
        }
        // Kinds past probe are unknown: they act on nothing and so keep an empty qubit list.
        require_gate_shape(kPrefix, gate);
        const std::size_t used = gate_shape(gate.kind).n_qubits;
        std::vector<std::size_t> translated(used);
        for (std::size_t i = 0; i < used; ++i) {
            translated[i] = mapped(gate.qubits[i], qubit_map);
            if (translated[i] >= n_qubits)
                throw std::invalid_argument(state_qubit_message(translated[i], n_qubits));
            for (std::size_t j = 0; j < i; ++j) {
                if (translated[j] == translated[i])
                    throw std::invalid_argument(repeated_qubit_message(translated[i]));
            }
        }
        program.push_back({Instruction::Op::gate, &gate, std::move(translated)});
    }
    open.pop_back();
}

}  // namespace

std::string shot_by_shot_record_message(const std::string& prefix, GateKind kind) {
    const char* what = kind == GateKind::reset         ? "a reset"
                       : kind == GateKind::conditioned ? "a conditioned operation"
                                                       : "noise (channels or readout errors)";
    return prefix + "a circuit with " + what +
           " has no single final state; simulate it shot by shot (vorn.simulate(c, method=\"trajectory\"))";
}

Program lower(const Circuit& circuit, const std::vector<std::size_t>& qubit_map, std::size_t n_qubits) {
    Program program;
    std::vector<const Circuit*> open;
    lower_into(program, circuit, qubit_map, n_qubits, open);
    return program;
}

std::size_t state_qubit_count(const State& state) {
    const std::size_t size = state.amplitudes.size();
    if (!std::has_single_bit(size)) throw std::invalid_argument(state_size_message(size));
    return static_cast<std::size_t>(std::countr_zero(size));
}

}  // namespace vorn::internal
