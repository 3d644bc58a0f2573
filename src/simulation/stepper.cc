#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "circuit/gate_shape.h"
#include "statevector/program.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

constexpr const char* kPrefix = "stepper: ";

// Top-level unitary records run one at a time through their own kernels (no fusion across
// steps); a block is one step, run with fusion inside and without capturing its probes.
// Hand-built records that break the builder's invariants are refused before the state is touched.
void apply_record(State& state, const Gate& gate) {
    if (internal::is_unitary(gate.kind)) {
        internal::require_gate_shape(kPrefix, gate);
        apply_gate(state, gate, gate.qubits.data());
    } else if (gate.kind == GateKind::block) {
        internal::require_sound_block(kPrefix, gate, {});
        // The top-level map is the identity, so inner qubit i is the record's i-th qubit.
        const std::vector<std::size_t> map(
            gate.qubits.begin(), gate.qubits.begin() + static_cast<std::ptrdiff_t>(gate.sub->n_qubits()));
        apply_circuit(state, *gate.sub, map, nullptr);
    } else if (gate.kind == GateKind::reset || gate.kind == GateKind::conditioned ||
               gate.kind == GateKind::noise || gate.kind == GateKind::readout_error) {
        // The same records inside a block are refused by the block's run, with the runner's prefix.
        throw std::invalid_argument(internal::shot_by_shot_record_message(kPrefix, gate.kind));
    }
    // measure, barrier, probe and unknown kinds leave the state as it is but still count as a step.
}

}  // namespace

Stepper::Stepper(Circuit circuit)
    : circuit_(std::move(circuit)),
      state_(zero_state(circuit_.n_qubits())),
      gate_count_(circuit_.dag().nodes.size()) {}

void Stepper::reset() {
    State fresh = zero_state(circuit_.n_qubits());
    state_ = std::move(fresh);
    position_ = 0;
}

bool Stepper::step() {
    if (position_ == gate_count_) return false;
    apply_record(state_, circuit_.dag().nodes[position_].gate);
    ++position_;
    return true;
}

std::size_t Stepper::seek(std::size_t target) {
    const std::size_t goal = std::min(target, gate_count_);
    if (goal < position_) reset();
    while (position_ < goal) step();
    return position_;
}

ProbeRun run_with_probes(const Circuit& circuit) {
    const std::size_t n = circuit.n_qubits();
    ProbeRun result{zero_state(n), {}};
    apply_circuit(result.final, circuit, internal::identity_map(n), &result.probes);
    return result;
}

}  // namespace vorn
