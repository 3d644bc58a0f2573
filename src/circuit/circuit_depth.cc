#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "circuit/circuit_algebra.h"
#include "circuit/condition.h"

namespace vorn::internal {
namespace {

// The classical bits a record writes or reads: a measurement's bit, a readout error's bit, a
// condition's bits, and those of measurements inside a block or a conditioned operation.
class ClassicalWires {
public:
    std::vector<std::size_t> of(const Gate& gate) {
        std::vector<std::size_t> bits;
        if (gate.kind == GateKind::measure || gate.kind == GateKind::readout_error) bits.push_back(gate.clbit);
        if (gate.kind == GateKind::conditioned) {
            const Condition condition = read_condition(gate);
            bits.insert(bits.end(), condition.bits.begin(), condition.bits.end());
        }
        if (gate.sub) {
            const std::vector<std::size_t>& inner = inside(*gate.sub);
            bits.insert(bits.end(), inner.begin(), inner.end());
        }
        return bits;
    }

private:
    const std::vector<std::size_t>& inside(const Circuit& sub) {
        auto found = done_.find(&sub);
        if (found != done_.end()) return found->second;
        std::vector<std::size_t> bits;
        for (const DagNode& node : sub.dag().nodes) {
            const std::vector<std::size_t> inner = of(node.gate);
            bits.insert(bits.end(), inner.begin(), inner.end());
        }
        std::sort(bits.begin(), bits.end());
        bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
        return done_.emplace(&sub, std::move(bits)).first->second;
    }

    std::unordered_map<const Circuit*, std::vector<std::size_t>> done_;
};

}  // namespace

// Each record lands one layer above the highest layer reached so far on any of its wires, and
// lifts all of them to its own layer. Classical bits are kept in a map: a register may be 2^24
// bits wide while a circuit touches a few of them.
std::size_t depth(const Circuit& circuit) {
    std::vector<std::size_t> qubit_layer(circuit.n_qubits(), 0);
    std::unordered_map<std::size_t, std::size_t> clbit_layer;
    ClassicalWires classical;
    std::size_t deepest = 0;
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        if (gate.kind == GateKind::barrier || gate.kind == GateKind::probe) continue;
        const std::vector<std::size_t> bits = classical.of(gate);
        std::size_t layer = 0;
        for (const std::size_t q : gate.qubits)
            if (q < qubit_layer.size()) layer = std::max(layer, qubit_layer[q]);
        for (const std::size_t bit : bits) {
            auto found = clbit_layer.find(bit);
            if (found != clbit_layer.end()) layer = std::max(layer, found->second);
        }
        ++layer;
        for (const std::size_t q : gate.qubits)
            if (q < qubit_layer.size()) qubit_layer[q] = layer;
        for (const std::size_t bit : bits) clbit_layer[bit] = layer;
        deepest = std::max(deepest, layer);
    }
    return deepest;
}

}  // namespace vorn::internal
