#include "qasm/written_size.h"

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "circuit/expansion.h"

namespace vorn::internal {
namespace {

std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// The statements one circuit's records become where they are written, per distinct object, and the
// sub-circuits that get definitions of their own. A circuit met again while it is still being
// counted (a hand-made cycle, which the writers refuse) adds nothing.
class Statements {
public:
    explicit Statements(const InPlace& in_place) : in_place_(in_place) {}

    std::size_t written(const Circuit& circuit) {
        const auto [known, added] = written_.try_emplace(&circuit, 0);
        if (!added) return known->second;
        std::size_t total = 0;
        for (const DagNode& node : circuit.dag().nodes) {
            const Gate& gate = node.gate;
            std::size_t here = 1;
            if (gate.sub && gate.kind == GateKind::conditioned) {
                here = written(*gate.sub);
            } else if (gate.sub && gate.kind == GateKind::block) {
                if (in_place_(*gate.sub)) {
                    here = written(*gate.sub);
                } else {
                    defined_.insert(gate.sub.get());
                    written(*gate.sub);
                }
            }
            total = saturating_add(total, here);
        }
        written_[&circuit] = total;
        return total;
    }

    // The text: the top-level statements and each definition's body once.
    std::size_t text(const Circuit& circuit) {
        std::size_t total = written(circuit);
        for (const Circuit* sub : defined_) total = saturating_add(total, written_[sub]);
        return total;
    }

private:
    const InPlace& in_place_;
    std::unordered_map<const Circuit*, std::size_t> written_;
    std::unordered_set<const Circuit*> defined_;
};

}  // namespace

void require_writable(const Circuit& circuit, const InPlace& in_place) {
    bool nested = false;
    for (const DagNode& node : circuit.dag().nodes) nested = nested || node.gate.sub != nullptr;
    if (!nested) return;
    const std::size_t statements = Statements(in_place).text(circuit);
    const std::size_t stored = record_counts(circuit).stored;
    if (expansion_refused(stored, statements))
        throw std::invalid_argument(expansion_message("qasm: ", stored, statements, "statements"));
}

}  // namespace vorn::internal
