#include <algorithm>
#include <memory>
#include <stdexcept>

#include "circuit/messages.h"
#include "vorn/circuit.h"

namespace vorn {

void Circuit::append(const Circuit& sub, const std::vector<std::size_t>& qubits, const std::string& label) {
    if (qubits.size() != sub.n_qubits()) {
        throw std::invalid_argument(internal::append_width_message(sub.n_qubits(), qubits.size()));
    }
    Gate gate;
    gate.kind = GateKind::block;
    gate.qubits = qubits;
    gate.label = !label.empty() ? label : !sub.name().empty() ? sub.name() : "circ";
    gate.sub = std::make_shared<const Circuit>(sub);
    add(std::move(gate));
}

// Expands every block one level. A block record stored by hand with fewer qubits than its
// sub-circuit cannot be mapped and is refused; a block without a sub-circuit is copied unchanged.
Circuit Circuit::decompose() const {
    for (const DagNode& node : dag_.nodes) {
        const Gate& gate = node.gate;
        if (gate.kind == GateKind::block && gate.sub && gate.qubits.size() < gate.sub->n_qubits()) {
            throw std::invalid_argument(internal::short_block_message(
                "vorn: ", gate.label, gate.qubits.size(), gate.sub->n_qubits()));
        }
    }
    Circuit result(n_qubits_, name_);
    result.n_clbits_ = n_clbits_;
    result.measurements_collapse_ = measurements_collapse_;
    for (const DagNode& node : dag_.nodes) {
        const Gate& gate = node.gate;
        // A conditioned operation stays one record under its condition; the blocks inside it are
        // expanded the same one level.
        if (gate.kind == GateKind::conditioned && gate.sub) {
            Gate copy = gate;
            copy.sub = std::make_shared<const Circuit>(gate.sub->decompose());
            result.nesting_depth_ = std::max(result.nesting_depth_, copy.sub->nesting_depth() + 1);
            result.dag_.add(std::move(copy));
            continue;
        }
        if (gate.kind != GateKind::block || !gate.sub) {
            if (gate.sub) {
                result.nesting_depth_ = std::max(result.nesting_depth_, gate.sub->nesting_depth() + 1);
            }
            result.dag_.add(gate);
            continue;
        }
        for (const DagNode& inner : gate.sub->dag().nodes) {
            Gate copy = inner.gate;
            for (std::size_t& q : copy.qubits) q = gate.qubits[q];
            // For the largest index (only a record stored by hand through add can hold it)
            // clbit + 1 wraps to 0: the count is then left alone rather than shrunk.
            if (copy.kind == GateKind::measure && copy.clbit + 1 > result.n_clbits_) {
                result.n_clbits_ = copy.clbit + 1;
            }
            // A nested block moves up one level, so the result never nests deeper than this one.
            if (copy.sub) {
                result.nesting_depth_ = std::max(result.nesting_depth_, copy.sub->nesting_depth() + 1);
            }
            result.dag_.add(std::move(copy));
        }
    }
    // Each block's records list its parameters in the order its sub-circuit lists them, where the
    // block stood: the expansion lists the very same parameters in the very same order.
    result.parameters_ = parameters_;
    return result;
}

}  // namespace vorn
