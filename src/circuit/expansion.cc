#include "circuit/expansion.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace vorn::internal {
namespace {

std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// One count per distinct circuit object. A circuit met again while it is still being counted (a
// hand-made cycle, which every expanding walk refuses) adds nothing.
class Counter {
public:
    std::size_t expanded(const Circuit& circuit) {
        const auto [known, added] = expanded_.try_emplace(&circuit, 0);
        if (!added) return known->second;
        const auto& nodes = circuit.dag().nodes;
        stored_ = saturating_add(stored_, nodes.size());
        std::size_t total = nodes.size();
        for (const DagNode& node : nodes) {
            if (node.gate.sub) total = saturating_add(total, expanded(*node.gate.sub));
        }
        // The reference from the emplace may not survive the inserts made since.
        expanded_[&circuit] = total;
        return total;
    }

    std::size_t stored() const { return stored_; }

private:
    std::unordered_map<const Circuit*, std::size_t> expanded_;
    std::size_t stored_ = 0;
};

}  // namespace

RecordCounts record_counts(const Circuit& circuit) {
    Counter counter;
    const std::size_t expanded = counter.expanded(circuit);
    return {counter.stored(), expanded};
}

std::string expansion_message(const std::string& prefix, std::size_t stored, std::size_t expanded,
                              const std::string& what) {
    return prefix + "the circuit's " + std::to_string(stored) + " stored records expand to " +
           std::to_string(expanded) + " " + what + ", past the bound of " +
           std::to_string(max_expanded_records);
}

void require_expandable(const Circuit& circuit, const std::string& prefix) {
    // A circuit without blocks or conditioned operations expands to itself.
    bool nested = false;
    for (const DagNode& node : circuit.dag().nodes) nested = nested || node.gate.sub != nullptr;
    if (!nested) return;
    const RecordCounts counts = record_counts(circuit);
    if (expansion_refused(counts.stored, counts.expanded))
        throw std::invalid_argument(expansion_message(prefix, counts.stored, counts.expanded, "records"));
}

}  // namespace vorn::internal
