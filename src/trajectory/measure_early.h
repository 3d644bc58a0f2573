#pragma once

#include <vector>

#include "program/instruction.h"

namespace vorn::internal {

// Moves each measurement and reset that stands outside every conditioned operation back past the
// gates, channels, measurements and resets before it that act on other qubits (it commutes with
// them), up to the last step on its own qubit, a condition, a conditioned step, a readout error or
// a measurement writing the same bit. The qubit is then measured as soon as its last gate is done
// and leaves the shot's state early: in a syndrome round each ancilla is measured and reset right
// after its two cx, not after all of them. The order of draws changes, not the distribution. A
// look back is bounded, so long circuits stay linear. `steps` are a shot's steps (shot_steps.h).
void measure_early(std::vector<Instruction>& steps);

}  // namespace vorn::internal
