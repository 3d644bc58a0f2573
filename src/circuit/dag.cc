#include <algorithm>
#include <utility>

#include "vorn/circuit.h"

namespace vorn {

Dag::Dag(std::size_t n_qubits) : wires(n_qubits) {}

void Dag::add(Gate gate) {
    const std::size_t index = nodes.size();
    std::vector<std::size_t> preds;
    for (std::size_t q : gate.qubits) {
        std::vector<std::size_t>& wire = wires[q];
        if (!wire.empty()) {
            const std::size_t last = wire.back();
            if (std::find(preds.begin(), preds.end(), last) == preds.end()) {
                preds.push_back(last);
                nodes[last].succs.push_back(index);
            }
        }
        wire.push_back(index);
    }
    nodes.push_back(DagNode{std::move(gate), std::move(preds), {}});
}

}  // namespace vorn
