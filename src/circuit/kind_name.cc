/*
 * Returns a kind's lower-case name, or "unknown" when it has no row.
 */
#include <string_view>

#include "circuit/gate_shape.h"
#include "vorn/circuit.h"

namespace vorn {

std::string_view kind_name(GateKind kind) { return internal::gate_shape(kind).name; }

}  // namespace vorn
