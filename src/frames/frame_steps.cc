#include "frames/frame_steps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "circuit/clifford_angles.h"
#include "circuit/gate_catalog.h"
#include "frames/frames_messages.h"
#include "simulation/backends.h"
#include "simulation/clifford_kinds.h"
#include "simulation/shot_steps.h"

namespace vorn::internal {
namespace {

using Op = FrameStep::Op;

TableauAction action_of(const Instruction& gate, bool by_angle) {
    if (is_clifford_gate(gate.kind)) return gate_info(gate.kind)->tableau;
    const std::optional<TableauAction> action =
        by_angle ? clifford_at_angles(gate.kind, gate.angles.data()) : std::nullopt;
    if (!action) throw std::invalid_argument(frames_requires_clifford_message);
    return *action;
}

bool is_pauli(const TableauAction& action) {
    return std::all_of(action.begin(), action.end(), [](const TableauStep& step) {
        return step.op == TableauOp::x || step.op == TableauOp::y || step.op == TableauOp::z;
    });
}

FrameStep gate_step(Op op, std::size_t a, std::size_t b = 0) {
    FrameStep step;
    step.op = op;
    step.a = static_cast<std::uint32_t>(a);
    step.b = static_cast<std::uint32_t>(b);
    return step;
}

// A Pauli gate changes the state's sign alone, which the reference shot carries: no frame step.
void append_gate(std::vector<FrameStep>& out, const TableauAction& action, const Instruction& gate) {
    for (const TableauStep& t : action) {
        const std::size_t a = gate.qubits[t.a], b = gate.qubits[t.b];
        switch (t.op) {
            case TableauOp::h:
                out.push_back(gate_step(Op::h, a));
                break;
            case TableauOp::s:
            case TableauOp::sdg:
                out.push_back(gate_step(Op::s, a));
                break;
            case TableauOp::x:
            case TableauOp::y:
            case TableauOp::z:
                break;
            case TableauOp::cx:
                out.push_back(gate_step(Op::cx, a, b));
                break;
            case TableauOp::cy:  // sdg on b, cx, s on b
                out.push_back(gate_step(Op::s, b));
                out.push_back(gate_step(Op::cx, a, b));
                out.push_back(gate_step(Op::s, b));
                break;
            case TableauOp::cz:
                out.push_back(gate_step(Op::cz, a, b));
                break;
            case TableauOp::swap:
                out.push_back(gate_step(Op::swap, a, b));
                break;
        }
    }
}

// The product of the Pauli gates a condition covers, as X and Z qubits (signs do not matter).
FrameCondition condition_of(const Instruction& condition, const std::vector<Instruction>& covered,
                            bool by_angle) {
    std::map<std::uint32_t, std::pair<bool, bool>> product;
    for (const Instruction& step : covered) {
        if (step.op != Instruction::Op::gate) throw std::invalid_argument(frames_condition_message);
        const TableauAction action = action_of(step, by_angle);
        if (!is_pauli(action)) throw std::invalid_argument(frames_condition_message);
        for (const TableauStep& t : action) {
            auto& [x, z] = product[static_cast<std::uint32_t>(step.qubits[t.a])];
            if (t.op != TableauOp::z) x = !x;
            if (t.op != TableauOp::x) z = !z;
        }
    }
    FrameCondition out;
    for (const std::size_t bit : condition.bits) out.bits.push_back(static_cast<std::uint32_t>(bit));
    out.value = condition.value;
    for (const auto& [qubit, xz] : product) {
        if (xz.first) out.x_qubits.push_back(qubit);
        if (xz.second) out.z_qubits.push_back(qubit);
    }
    return out;
}

// A fair coin on a qubit's Z bit matters only if that bit can still reach an X bit, which
// measurements read. Walking back from the end, where no Z bit is read, a Z bit is live before a
// step when the step can carry it somewhere live: h (conservatively, always), cx from its target
// onto its control, swap onto the other qubit. A reset overwrites both bits, so nothing before it on that
// qubit is live. A coin on a dead bit changes no outcome, so it is left out.
void drop_dead_coins(std::vector<FrameStep>& steps, std::size_t n_qubits) {
    std::vector<char> live(n_qubits, 0);
    for (std::size_t i = steps.size(); i-- > 0;) {
        FrameStep& step = steps[i];
        switch (step.op) {
            case Op::h:
                live[step.a] = 1;
                break;
            case Op::cx:  // the target's Z bit flows into the control's
                live[step.b] = live[step.b] || live[step.a];
                break;
            case Op::swap:
                std::swap(live[step.a], live[step.b]);
                break;
            case Op::randomize:
            case Op::measure:
                step.randomize_z = live[step.a] != 0;
                break;
            case Op::reset:
                step.randomize_z = live[step.a] != 0;
                live[step.a] = 0;
                break;
            case Op::s:
            case Op::cz:
            case Op::noise:
            case Op::readout:
            case Op::condition:
                break;
        }
    }
    std::erase_if(steps, [](const FrameStep& step) { return step.op == Op::randomize && !step.randomize_z; });
}

}  // namespace

// The steps every shot walks; a program that does not mean its measurements where they stand reads
// them after every gate, in circuit order.
FrameProgram compile_frames(Program&& program) {
    require_sound(program, "simulate: ", Measurements::in_order);
    const bool by_angle = program.traits.by_angle;
    const bool at_end = !program.traits.shot_by_shot();
    FrameProgram out;
    out.n_qubits = program.n_qubits;
    out.n_clbits = program.n_clbits;
    std::vector<Instruction> steps;
    append_shot_steps(steps, program, 0, program.size());
    if (at_end) {
        std::stable_partition(steps.begin(), steps.end(),
                              [](const Instruction& s) { return s.op != Instruction::Op::measure; });
    }
    for (const Instruction& step : steps) {
        require_in_register(step, out.n_clbits);
        if (step.op == Instruction::Op::gate) action_of(step, by_angle);
        if (step.op == Instruction::Op::channel && step.weights.empty())
            throw std::invalid_argument(frames_requires_pauli_noise_message);
        if (step.op == Instruction::Op::channel && step.qubits.size() > max_noise_arity)
            throw std::invalid_argument(frames_channel_width_message(step.qubits.size()));
    }
    const std::vector<std::uint8_t> reference = reference_shot(steps, out.n_qubits, out.n_clbits, by_angle);

    // The state starts as |0...0>, which every Z stabilizes: each Z bit starts as a fair coin.
    for (std::size_t q = 0; q < out.n_qubits; ++q) out.steps.push_back(gate_step(Op::randomize, q));
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        FrameStep frame;
        frame.a = step.qubits.empty() ? 0 : static_cast<std::uint32_t>(step.qubits[0]);
        frame.clbit = static_cast<std::uint32_t>(step.clbit);
        switch (step.op) {
            case Instruction::Op::gate:
                append_gate(out.steps, action_of(step, by_angle), step);
                continue;
            case Instruction::Op::measure:
                frame.op = Op::measure;
                frame.reference = reference[s];
                break;
            case Instruction::Op::reset:
                frame.op = Op::reset;
                break;
            case Instruction::Op::channel: {
                NoiseRun* run =
                    out.noise_runs.empty() || out.steps.empty() || out.steps.back().op != Op::noise
                        ? nullptr
                        : &out.noise_runs.back();
                if (run == nullptr || run->arity != step.qubits.size() || run->weights != step.weights) {
                    frame.op = Op::noise;
                    frame.index = static_cast<std::uint32_t>(out.noise_runs.size());
                    out.noise_runs.push_back({step.qubits.size(), {}, step.weights});
                    out.steps.push_back(frame);
                    run = &out.noise_runs.back();
                }
                std::array<std::uint32_t, max_noise_arity> site{};
                for (std::size_t j = 0; j < step.qubits.size(); ++j)
                    site[j] = static_cast<std::uint32_t>(step.qubits[j]);
                run->sites.push_back(site);
                continue;
            }
            case Instruction::Op::readout:
                frame.op = Op::readout;
                frame.index = static_cast<std::uint32_t>(out.readouts.size());
                out.readouts.push_back({step.weights[0], step.weights[1]});
                break;
            case Instruction::Op::condition: {
                const std::vector<Instruction> covered(
                    steps.begin() + static_cast<std::ptrdiff_t>(s + 1),
                    steps.begin() + static_cast<std::ptrdiff_t>(s + 1 + step.skip));
                frame.op = Op::condition;
                frame.reference = reference[s];
                frame.index = static_cast<std::uint32_t>(out.conditions.size());
                out.conditions.push_back(condition_of(step, covered, by_angle));
                s += step.skip;
                break;
            }
            case Instruction::Op::probe:
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
                continue;
        }
        out.steps.push_back(frame);
    }
    drop_dead_coins(out.steps, out.n_qubits);
    return out;
}

}  // namespace vorn::internal
