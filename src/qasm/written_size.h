#pragma once

#include <functional>

#include "vorn/circuit.h"

// What a writer would put out, counted before it writes. Both writers define each distinct block
// once and call it, so their text grows with what the circuit stores; but conditioned operations,
// and in the standard dialect blocks the language has no definition for, are written out in place
// each time they are placed, and blocks sharing sub-circuits can make that exponentially long. The
// count visits each distinct sub-circuit once.
namespace vorn::internal {

// Whether the writer writes a block of this sub-circuit out in place rather than calling its
// definition.
using InPlace = std::function<bool(const Circuit&)>;

// Throws std::invalid_argument ("qasm: the circuit's 122 stored records expand to ... statements,
// past the bound of 67108864") when the statements of the text, the definitions' bodies included,
// pass max_expanded_records and what the circuit stores.
void require_writable(const Circuit& circuit, const InPlace& in_place);

}  // namespace vorn::internal
