#include <algorithm>
#include <utility>

#include "vorn/circuit.h"

namespace vorn {
namespace {

// Room for one more entry, growing geometrically as push_back would.
void make_room(std::vector<std::size_t>& list) {
    if (list.size() == list.capacity()) list.reserve(list.empty() ? 4 : 2 * list.capacity());
}

}  // namespace

Dag::Dag(std::size_t n_qubits) : wires(n_qubits) {}

// Every allocation happens before the first link is written, so running out of memory leaves the
// store exactly as it was.
void Dag::add(Gate gate) {
    const std::size_t index = nodes.size();
    std::vector<std::size_t> preds;
    for (std::size_t q : gate.qubits) {
        const std::vector<std::size_t>& wire = wires[q];
        if (!wire.empty() && std::find(preds.begin(), preds.end(), wire.back()) == preds.end()) {
            preds.push_back(wire.back());
        }
    }
    if (nodes.size() == nodes.capacity()) nodes.reserve(nodes.empty() ? 16 : 2 * nodes.capacity());
    for (std::size_t p : preds) make_room(nodes[p].succs);
    for (std::size_t q : gate.qubits) make_room(wires[q]);

    for (std::size_t p : preds) nodes[p].succs.push_back(index);
    for (std::size_t q : gate.qubits) wires[q].push_back(index);
    nodes.push_back(DagNode{std::move(gate), std::move(preds), {}});
}

}  // namespace vorn
