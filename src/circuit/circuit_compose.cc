/*
 * Places one circuit onto chosen qubits and classical bits of another and returns a new circuit;
 * it also copies a circuit under a new name. compose checks the whole map first, then rewrites
 * every record of the placed circuit through ClbitMap, which rebuilds each sub-circuit too. Only
 * after that does it build the result, so a refusal leaves nothing half-built.
 */
#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/circuit_algebra.h"
#include "circuit/condition.h"
#include "circuit/messages.h"

namespace vorn::internal {
namespace {

// Sorting puts equal indices side by side, so the first pair found names the smallest repeated
// index. The caller's vector keeps its order.
void require_distinct(const std::vector<std::size_t>& indices, const char* what) {
    std::vector<std::size_t> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    const auto repeated = std::adjacent_find(sorted.begin(), sorted.end());
    if (repeated != sorted.end()) throw std::invalid_argument(compose_repeated_message(what, *repeated));
}

// Rewrites the classical bits records write and read. Measurements inside blocks and conditioned
// operations write the enclosing circuit's bits by their own index, so sub-circuits are rewritten
// too (each shared one once).
class ClbitMap {
public:
    // Holds a reference, so the vector passed in must outlive the map. Entry i of it is where
    // classical bit i goes.
    explicit ClbitMap(const std::vector<std::size_t>& to) : to_(to) {}

    std::size_t operator()(std::size_t clbit) const {
        if (clbit >= to_.size()) throw std::invalid_argument(compose_unmapped_clbit_message(clbit, to_.size()));
        return to_[clbit];
    }

    // A conditioned record with no params carries no condition, and its params are copied
    // unchanged.
    Gate record(const Gate& gate) {
        Gate out = gate;
        if (gate.kind == GateKind::measure || gate.kind == GateKind::readout_error) out.clbit = (*this)(gate.clbit);
        if (gate.kind == GateKind::conditioned && !gate.params.empty()) {
            Condition condition = read_condition(gate);
            for (std::size_t& bit : condition.bits) bit = (*this)(bit);
            out.params = condition_params(condition);
        }
        if (gate.sub) out.sub = circuit(gate.sub);
        return out;
    }

private:
    std::shared_ptr<const Circuit> circuit(const std::shared_ptr<const Circuit>& sub) {
        auto found = done_.find(sub.get());
        if (found != done_.end()) return found->second;
        Circuit result(sub->n_qubits(), sub->name());
        result.set_measurements_collapse(sub->measurements_collapse());
        for (const DagNode& node : sub->dag().nodes) {
            Gate gate = record(node.gate);
            // Widens the rebuilt sub-circuit to hold the mapped bit before its measurement is
            // added. For example, bit 1 mapped to 7 makes it 8 bits wide.
            if (gate.kind == GateKind::measure) result.declare_clbits(gate.clbit + 1);
            result.add(std::move(gate));
        }
        result.declare_clbits(sub->n_clbits());
        auto shared = std::make_shared<const Circuit>(std::move(result));
        done_.emplace(sub.get(), shared);
        return shared;
    }

    const std::vector<std::size_t>& to_;
    std::unordered_map<const Circuit*, std::shared_ptr<const Circuit>> done_;
};

}  // namespace

Circuit compose(const Circuit& base, const Circuit& other, const ComposeMap& map) {
    if (map.qubits.size() != other.n_qubits())
        throw std::invalid_argument(compose_width_message(other.n_qubits(), map.qubits.size()));
    for (const std::size_t q : map.qubits) base.require_in_range(q);
    require_distinct(map.qubits, "qubit");

    const std::vector<std::size_t>& clbits = map.clbits;
    if (clbits.size() != other.n_clbits())
        throw std::invalid_argument(compose_clbits_message(other.n_clbits(), clbits.size()));
    require_distinct(clbits, "classical bit");
    // The result is as wide as the base, or as the highest mapped bit plus one, whichever is
    // larger. Base width 2 with clbits {0, 5} gives 6.
    std::size_t n_clbits = base.n_clbits();
    for (const std::size_t bit : clbits) {
        base.require_register_room(bit);
        n_clbits = std::max(n_clbits, bit + 1);
    }

    ClbitMap clbit_map(clbits);
    std::vector<Gate> placed;
    placed.reserve(other.dag().nodes.size());
    for (const DagNode& node : other.dag().nodes) {
        Gate gate = clbit_map.record(node.gate);
        for (std::size_t& q : gate.qubits) {
            // Checked again per record, since a record may name a qubit past the map's length.
            // This throws out_of_range, not invalid_argument.
            if (q >= map.qubits.size()) throw std::out_of_range(qubit_out_of_range_message(q, map.qubits.size()));
            q = map.qubits[q];
        }
        placed.push_back(std::move(gate));
    }

    Circuit result(base.n_qubits(), base.name());
    result.declare_clbits(n_clbits);
    // The result collapses on measurement if either input circuit does.
    result.set_measurements_collapse(base.measurements_collapse() || other.measurements_collapse());
    const auto add_base = [&] {
        for (const DagNode& node : base.dag().nodes) result.add(node.gate);
    };
    // With map.front unset, the base records come first and the placed ones follow. When it is
    // set, the order flips.
    if (!map.front) add_base();
    for (Gate& gate : placed) result.add(std::move(gate));
    if (map.front) add_base();
    return result;
}

// Copies the width, classical bits, collapse flag and every record in order; only the name
// changes.
Circuit renamed(const Circuit& circuit, const std::string& name) {
    Circuit result(circuit.n_qubits(), name);
    result.declare_clbits(circuit.n_clbits());
    result.set_measurements_collapse(circuit.measurements_collapse());
    for (const DagNode& node : circuit.dag().nodes) result.add(node.gate);
    return result;
}

}  // namespace vorn::internal
