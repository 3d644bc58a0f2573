/*
 * Reorders a shot's step list in place so that each free measurement and reset slides back toward
 * the last earlier step on its qubit. A first pass marks the steps that conditions may skip. The
 * second pass rebuilds the list one step at a time, keeping a parallel vector of which placed
 * steps such a step may pass.
 */
#include "trajectory/measure_early.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vorn::internal {
namespace {

bool touches(const Instruction& step, std::size_t q) {
    return std::find(step.qubits.begin(), step.qubits.end(), q) != step.qubits.end();
}

bool passable(const Instruction& step) {
    return step.op == Instruction::Op::gate || step.op == Instruction::Op::measure ||
           step.op == Instruction::Op::reset || step.op == Instruction::Op::channel;
}

}  // namespace

void measure_early(std::vector<Instruction>& steps) {
    constexpr std::size_t look_back = 1024;
    // A condition at c covers the next skip steps, clipped to the end of the list; the condition
    // step itself is never passable.
    std::vector<bool> conditioned(steps.size(), false);
    for (std::size_t c = 0; c < steps.size(); ++c) {
        if (steps[c].op == Instruction::Op::condition)
            for (std::size_t t = c + 1; t <= c + steps[c].skip && t < steps.size(); ++t)
                conditioned[t] = true;
    }
    std::vector<Instruction> out;
    std::vector<bool> movable;  // per step of out: a step outside conditions that a measurement may pass
    out.reserve(steps.size());
    movable.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Instruction& step = steps[i];
        const bool free = !conditioned[i] && passable(step);
        std::size_t at = out.size();
        if (free && (step.op == Instruction::Op::measure || step.op == Instruction::Op::reset)) {
            const std::size_t q = step.qubits[0];
            const bool writes = step.op == Instruction::Op::measure;
            // The walk stops at a step on q, at a step that is not movable, after 1024 passes, or,
            // for a measurement, at an earlier measurement into the same bit. Example: after cx a0
            // d0, cx a0 d1, cx a1 d1, a measure of a0 passes only the last cx.
            while (at > 0 && out.size() - at < look_back && movable[at - 1] && !touches(out[at - 1], q) &&
                   !(writes && out[at - 1].op == Instruction::Op::measure && out[at - 1].clbit == step.clbit))
                --at;
        }
        // movable is inserted at the same index so that it stays aligned with out.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
        movable.insert(movable.begin() + static_cast<std::ptrdiff_t>(at), free);
    }
    steps = std::move(out);
}

}  // namespace vorn::internal
