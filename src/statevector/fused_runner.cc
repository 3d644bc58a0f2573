#include <algorithm>
#include <bit>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_shape.h"
#include "circuit/messages.h"
#include "statevector/kernels.h"
#include "vorn/statevector.h"

namespace vorn {
namespace {

using internal::Amplitude;

constexpr const char* kPrefix = "vorn: ";

bool is_fence(GateKind kind) { return kind >= GateKind::measure && kind <= GateKind::probe; }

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

// Records stored by hand through Circuit::add can break what the builder guarantees. The whole
// circuit, blocks included, is checked before the state is touched, so a refused run changes
// neither the state nor the probe list. `open` holds the circuits being checked, to refuse a block
// that (through a hand-made cycle) contains itself.
void check_circuit(const Circuit& circuit, const std::vector<std::size_t>& qubit_map, std::size_t n_qubits,
                   std::vector<const Circuit*>& open) {
    open.push_back(&circuit);
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        if (gate.kind == GateKind::block) {
            internal::require_sound_block(kPrefix, gate, open);
            // The outer map is the caller's here, so each entry is checked before it is read.
            std::vector<std::size_t> sub_map(gate.sub->n_qubits());
            for (std::size_t i = 0; i < sub_map.size(); ++i) sub_map[i] = mapped(gate.qubits[i], qubit_map);
            check_circuit(*gate.sub, sub_map, n_qubits, open);
            continue;
        }
        if (is_fence(gate.kind)) continue;
        // Kinds past probe are unknown: they act on nothing and so neither widen a fusion group nor
        // have qubits to check.
        internal::require_gate_shape(kPrefix, gate);
        const std::size_t used = internal::gate_shape(gate.kind).n_qubits;
        std::size_t translated[3];
        for (std::size_t i = 0; i < used; ++i) {
            translated[i] = mapped(gate.qubits[i], qubit_map);
            if (translated[i] >= n_qubits)
                throw std::invalid_argument(state_qubit_message(translated[i], n_qubits));
            for (std::size_t j = 0; j < i; ++j) {
                if (translated[j] == translated[i]) {
                    throw std::invalid_argument(internal::repeated_qubit_message(translated[i]));
                }
            }
        }
    }
    open.pop_back();
}

struct PendingGate {
    const Gate* gate;
    std::vector<std::size_t> qubits;  // translated, in the record's order
};

// Consecutive gates that stay on the qubits of the group's first gate, applied as one pass.
class FusionGroup {
public:
    explicit FusionGroup(State& state) : state_(state) {}

    // Appends the gate, flushing first when it leaves the group's qubits.
    void add(const Gate& gate, std::vector<std::size_t> translated) {
        if (ops_.empty()) {
            qubits_ = translated;
        } else if (!covers(translated)) {
            flush();
            qubits_ = translated;
        }
        ops_.push_back({&gate, std::move(translated)});
    }

    void flush() {
        if (ops_.size() == 1) {
            // A lone gate keeps its own kernel.
            apply_gate(state_, *ops_[0].gate, ops_[0].qubits.data());
        } else if (!ops_.empty() && !qubits_.empty()) {
            apply_fused();
        }
        ops_.clear();
        qubits_.clear();
    }

private:
    bool covers(const std::vector<std::size_t>& translated) const {
        for (std::size_t q : translated) {
            if (std::find(qubits_.begin(), qubits_.end(), q) == qubits_.end()) return false;
        }
        return true;
    }

    // Local bit m of the group stands for qubits_[m]; the matrix is found column by column by
    // running the pending gates on each basis state of a small local state.
    void apply_fused() {
        const std::size_t k = qubits_.size();
        const std::size_t dim = std::size_t{1} << k;
        std::vector<std::vector<std::size_t>> local(ops_.size());
        for (std::size_t g = 0; g < ops_.size(); ++g) {
            for (std::size_t q : ops_[g].qubits) {
                local[g].push_back(
                    static_cast<std::size_t>(std::find(qubits_.begin(), qubits_.end(), q) - qubits_.begin()));
            }
        }
        std::vector<Amplitude> matrix(dim * dim);
        State column;
        for (std::size_t col = 0; col < dim; ++col) {
            column.amplitudes.assign(dim, {0.0, 0.0});
            column.amplitudes[col] = {1.0, 0.0};
            for (std::size_t g = 0; g < ops_.size(); ++g) apply_gate(column, *ops_[g].gate, local[g].data());
            for (std::size_t row = 0; row < dim; ++row) matrix[row * dim + col] = column.amplitudes[row];
        }
        if (k == 1) {
            internal::apply_single(state_, qubits_[0], matrix[0], matrix[1], matrix[2], matrix[3]);
        } else {
            internal::apply_matrix(state_, qubits_, matrix);
        }
    }

    State& state_;
    std::vector<std::size_t> qubits_;
    std::vector<PendingGate> ops_;
};

// Runs a checked circuit; blocks recurse with their own group, so nothing fuses across a block edge.
void run(State& state, const Circuit& circuit, const std::vector<std::size_t>& qubit_map, ProbeList* probes) {
    FusionGroup group(state);
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        if (!is_fence(gate.kind)) {
            std::vector<std::size_t> translated(internal::gate_shape(gate.kind).n_qubits);
            for (std::size_t i = 0; i < translated.size(); ++i) translated[i] = qubit_map[gate.qubits[i]];
            group.add(gate, std::move(translated));
            continue;
        }
        group.flush();
        if (gate.kind == GateKind::block) {
            run(state, *gate.sub, internal::block_map(gate, qubit_map), probes);
        } else if (gate.kind == GateKind::probe && probes != nullptr) {
            probes->emplace_back(gate.label, state);
        }
    }
    group.flush();
}

}  // namespace

void apply_circuit(State& state, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                   ProbeList* probes) {
    const std::size_t size = state.amplitudes.size();
    if (!std::has_single_bit(size)) throw std::invalid_argument(state_size_message(size));
    std::vector<const Circuit*> open;
    check_circuit(circuit, qubit_map, static_cast<std::size_t>(std::countr_zero(size)), open);
    run(state, circuit, qubit_map, probes);
}

}  // namespace vorn
