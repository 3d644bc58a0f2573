#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "program/instruction.h"
#include "simulation/backends.h"
#include "simulation/shot_steps.h"
#include "stabilizer/clifford_walk.h"
#include "stabilizer/inverse_tableau.h"

namespace vorn::internal {

// The noiseless shot walks the steps on one inverse tableau. A random outcome is whatever a fixed
// engine draws: any outcome the circuit can give will do as the reference, and a fixed one keeps
// the shots a seed gives the same from run to run.
std::vector<std::uint8_t> reference_shot(const std::vector<Instruction>& steps, std::size_t n_qubits,
                                         std::size_t n_clbits, bool by_angle) {
    using Op = Instruction::Op;
    constexpr std::uint32_t reference_seed = 0;
    std::mt19937 engine(reference_seed);
    InverseTableau t(n_qubits);
    std::vector<std::uint8_t> register_bits(n_clbits, 0);
    std::vector<std::uint8_t> marks(steps.size(), 0);
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        if (s % 256 == 0) poll_interrupt();
        switch (step.op) {
            case Op::gate:
                apply_tableau_action(t, clifford_action(step, by_angle), step.qubits.data());
                break;
            case Op::measure:
                marks[s] = static_cast<std::uint8_t>(t.measure(step.qubits[0], engine));
                register_bits[step.clbit] = marks[s];
                break;
            case Op::reset:
                t.reset(step.qubits[0], engine);
                break;
            case Op::condition:
                marks[s] = condition_holds(step, register_bits.data()) ? 1 : 0;
                if (marks[s] == 0) s += step.skip;
                break;
            case Op::channel:
            case Op::readout:
            case Op::probe:
            case Op::fence:
            case Op::block_edge:
                break;
        }
    }
    return marks;
}

}  // namespace vorn::internal
