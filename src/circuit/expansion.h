#pragma once

#include <cstddef>
#include <string>

#include "vorn/circuit.h"

// What a circuit stands for once its blocks are expanded, counted without expanding them. Blocks
// share their sub-circuits, so the expansion can be exponentially larger than what is stored; the
// count visits each distinct sub-circuit once, so the walks that must produce the expansion can
// refuse it (see max_expanded_records) before they start.
namespace vorn::internal {

struct RecordCounts {
    // The records of the circuit and of each distinct sub-circuit it reaches, each counted once.
    std::size_t stored = 0;
    // The records a walk meets that descends into every block and conditioned operation each time
    // it is placed (the record that holds a sub-circuit counts too); saturates at SIZE_MAX.
    std::size_t expanded = 0;
};

RecordCounts record_counts(const Circuit& circuit);

// Whether an expansion of `expanded` records is refused: past the bound and past what is stored.
inline bool expansion_refused(std::size_t stored, std::size_t expanded) {
    return expanded > max_expanded_records && expanded > stored;
}

// "<prefix>the circuit's 122 stored records expand to 2199023255550 <what>, past the bound of
// 67108864": `what` names what the walk would produce ("records", "statements").
std::string expansion_message(const std::string& prefix, std::size_t stored, std::size_t expanded,
                              const std::string& what);

// Throws std::invalid_argument with expansion_message when the circuit's expansion is refused.
void require_expandable(const Circuit& circuit, const std::string& prefix);

}  // namespace vorn::internal
