#include "simulation/shot_steps.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/gate_catalog.h"
#include "simulation/messages.h"

namespace vorn::internal {
namespace {

// Whether a shot needs the instruction: every operation, condition and read does; the marks that
// only the state-vector runner reads, and identity gates, do not.
bool walked_by_shots(const Instruction& instruction) {
    switch (instruction.op) {
        case Instruction::Op::gate:
            return instruction.kind != GateKind::id;
        case Instruction::Op::measure:
        case Instruction::Op::reset:
        case Instruction::Op::condition:
        case Instruction::Op::channel:
        case Instruction::Op::readout:
            return true;
        case Instruction::Op::probe:
        case Instruction::Op::fence:
        case Instruction::Op::block_edge:
            return false;
    }
    return false;
}

}  // namespace

// The kept conditions wait on a stack until the instruction past their operation: then each one's
// skip is the number of steps kept after it.
void append_shot_steps(std::vector<Instruction>& steps, Program& program, std::size_t begin,
                       std::size_t end) {
    struct Open {
        std::size_t until;  // the program index past the condition's operation
        std::size_t step;   // where the condition sits in `steps`
    };
    std::vector<Open> open;
    auto close_until = [&](std::size_t i) {
        while (!open.empty() && open.back().until <= i) {
            steps[open.back().step].skip = steps.size() - open.back().step - 1;
            open.pop_back();
        }
    };
    for (std::size_t i = begin; i < end; ++i) {
        close_until(i);
        Instruction& instruction = program.instructions[i];
        if (!walked_by_shots(instruction)) continue;
        if (instruction.op == Instruction::Op::gate && !is_unitary(instruction.kind))
            throw std::invalid_argument(unknown_gate_kind_message(instruction.kind));
        if (instruction.op == Instruction::Op::condition)
            open.push_back({i + 1 + instruction.skip, steps.size()});
        steps.push_back(std::move(instruction));
    }
    close_until(end);
}

void require_in_register(const Instruction& step, std::size_t n_clbits) {
    for (const std::size_t bit : step.bits) {
        if (bit >= n_clbits) throw std::invalid_argument(condition_clbit_outside_message(bit, n_clbits));
    }
    if ((step.op == Instruction::Op::measure || step.op == Instruction::Op::readout) &&
        step.clbit >= n_clbits)
        throw std::invalid_argument(written_clbit_outside_message(step.clbit, n_clbits));
}

}  // namespace vorn::internal
