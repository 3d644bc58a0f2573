#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "program/program.h"

// The instructions that every shot of a program walks (the shot-by-shot back ends and the density
// matrix read the same list): a program's instructions without the probes, fences, block edges and
// identity gates that no shot needs, a condition still covering what it covered.
namespace vorn::internal {

// Moves instructions [begin, end) of the program, which must not split a conditioned operation (a
// range of whole records never does), onto the end of `steps`. Refuses a gate of a kind this build
// does not know with std::invalid_argument ("simulate: unknown gate kind ...").
void append_shot_steps(std::vector<Instruction>& steps, Program& program, std::size_t begin, std::size_t end);

// Refuses a step that reads or writes a classical bit outside the register: a condition reads its
// bits, a measurement and a readout error write their clbit.
void require_in_register(const Instruction& step, std::size_t n_clbits);

// Whether a condition step holds on a shot's register: bit i of `value` equals row[bits[i]] for
// every i.
inline bool condition_holds(const Instruction& step, const std::uint8_t* row) {
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < step.bits.size(); ++i) held |= std::uint64_t{row[step.bits[i]]} << i;
    return held == step.value;
}

}  // namespace vorn::internal
