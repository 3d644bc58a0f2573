#include "density/density_steps.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "simulation/shot_steps.h"

namespace vorn::internal {
namespace {

bool is_read(const Instruction& step) {
    return step.op == Instruction::Op::measure || step.op == Instruction::Op::readout;
}

}  // namespace

DensitySteps density_steps(Program& program, bool in_place) {
    std::vector<Instruction> walked;
    append_shot_steps(walked, program, 0, program.size());
    DensitySteps out;
    for (Instruction& step : walked)
        (is_read(step) && !in_place ? out.tail : out.steps).push_back(std::move(step));
    // Reads that no quantum step follows only need the final diagonal. A read inside a conditioned
    // operation stays a step, as the condition decides whether it happens.
    std::size_t first_read = out.steps.size();
    while (first_read > 0 && is_read(out.steps[first_read - 1])) --first_read;
    for (std::size_t i = 0; i < out.steps.size(); ++i) {
        if (out.steps[i].op == Instruction::Op::condition)
            first_read = std::max(first_read, i + out.steps[i].skip + 1);
    }
    out.tail.insert(out.tail.begin(),
                    std::make_move_iterator(out.steps.begin() + static_cast<std::ptrdiff_t>(first_read)),
                    std::make_move_iterator(out.steps.end()));
    out.steps.resize(first_read);
    for (const Instruction& step : out.steps) require_in_register(step, program.n_clbits);
    for (const Instruction& step : out.tail) require_in_register(step, program.n_clbits);
    return out;
}

}  // namespace vorn::internal
