#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/clifford_kinds.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "simulation/shot_steps.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "simulation/trajectory_noise.h"
#include "stabilizer/clifford_walk.h"
#include "stabilizer/inverse_tableau.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

// One Pauli string of a Pauli channel, drawn as the state-vector trajectories draw it (string index
// = sum of p_j 4^j, p_j in I, X, Y, Z on the channel's qubit j), applied to the state: at most two
// sign flips per qubit.
void apply_pauli_channel(internal::InverseTableau& t, const internal::Instruction& step,
                         std::mt19937& engine) {
    const std::size_t drawn = internal::draw_pauli(step, engine);
    for (std::size_t j = 0; j < step.qubits.size(); ++j) {
        switch ((drawn >> (2 * j)) & 3u) {
            case 1:
                t.x(step.qubits[j]);
                break;
            case 2:
                t.y(step.qubits[j]);
                break;
            case 3:
                t.z(step.qubits[j]);
                break;
            default:
                break;
        }
    }
}

// One shot: t (a copy of the tableau after the prefix) is carried through the steps and the
// classical register written to `row` (zeroed by the caller); actions[s] is the tableau action of
// step s when it is a gate.
void run_shot(const std::vector<internal::Instruction>& steps,
              const std::vector<internal::TableauAction>& actions, internal::InverseTableau& t,
              std::mt19937& engine, std::uint8_t* row) {
    using Op = internal::Instruction::Op;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const internal::Instruction& step = steps[s];
        switch (step.op) {
            case Op::gate:
                internal::apply_tableau_action(t, actions[s], step.qubits.data());
                break;
            case Op::measure:
                row[step.clbit] = static_cast<std::uint8_t>(t.measure(step.qubits[0], engine));
                break;
            case Op::reset:
                t.reset(step.qubits[0], engine);
                break;
            case Op::channel:
                apply_pauli_channel(t, step, engine);
                break;
            case Op::readout:
                internal::apply_readout(row, step, engine);
                break;
            case Op::condition:
                if (!internal::condition_holds(step, row)) s += step.skip;
                break;
            case Op::probe:  // not among a shot's steps
            case Op::fence:
            case Op::block_edge:
                break;
        }
    }
}

// A dynamic Clifford circuit, Pauli noise and readout errors included, shot by shot on the inverse
// tableau: the records before the first measurement, reset, condition or noise are applied once, and every
// shot walks the rest of the lowered steps on a copy. As on the state-vector trajectory back end, a shot
// draws one output of the caller's engine and runs on an engine seeded with it, so a table of shots is the
// same whatever the number of threads, and row k is what the k-th of successive sample() calls returns.
class StabilizerShotSimulation final : public Simulation {
public:
    // Checked as the records come in the circuit: the steps' gates and channels first, the prefix
    // (which holds neither resets, conditions nor noise) as it is applied.
    explicit StabilizerShotSimulation(internal::Program&& program)
        : n_clbits_(program.n_clbits), start_(program.n_qubits) {
        using Op = internal::Instruction::Op;
        internal::require_sound(program, "simulate: ", internal::Measurements::in_order);
        const std::size_t prefix_end = program.traits.prefix_end;
        internal::append_shot_steps(steps_, program, prefix_end, program.size());
        for (const internal::Instruction& step : steps_) internal::require_in_register(step, n_clbits_);
        // Every shot walks the steps: their gates' actions are found once, here.
        actions_.resize(steps_.size());
        for (std::size_t s = 0; s < steps_.size(); ++s) {
            const internal::Instruction& step = steps_[s];
            if (step.op == Op::gate) actions_[s] = internal::clifford_action(step, program.traits.by_angle);
            if (step.op == Op::channel && step.weights.empty())
                throw std::invalid_argument(internal::requires_pauli_noise_message);
        }
        internal::apply_clifford_gates(start_, program.instructions, 0, prefix_end, program.traits.by_angle);
    }

    std::string_view name() const override { return internal::simulation_name(Method::Stabilizer); }

    std::size_t n_clbits() const override { return n_clbits_; }

    bool shot_by_shot() const override { return true; }

    std::vector<int> sample(std::mt19937& engine) const override {
        std::vector<std::uint8_t> row(n_clbits_, 0);
        internal::InverseTableau t = start_;
        std::mt19937 shot_engine(static_cast<std::uint32_t>(engine()));
        run_shot(steps_, actions_, t, shot_engine, row.data());
        return std::vector<int>(row.begin(), row.end());
    }

    double expval(const std::string&) const override {
        throw std::invalid_argument(internal::shot_by_shot_expval_message);
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = n_clbits_;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        const std::vector<std::uint32_t> seeds = internal::shot_seeds(engine, shots);
        if (steps_.empty()) return table;
        // Each worker holds a tableau of its own.
        internal::run_side_by_side(
            shots, internal::side_by_side_workers(shots, start_.bytes()),
            [&] { return internal::InverseTableau(start_); },
            [&](std::size_t k, internal::InverseTableau& t) {
                if (k % 64 == 0) internal::poll_interrupt();
                t = start_;
                std::mt19937 shot_engine(seeds[k]);
                run_shot(steps_, actions_, t, shot_engine, table.data() + k * width);
            });
        return table;
    }

private:
    std::size_t n_clbits_;
    std::vector<internal::Instruction> steps_;
    std::vector<internal::TableauAction> actions_;
    internal::InverseTableau start_;
};

}  // namespace

namespace internal {

std::unique_ptr<Simulation> stabilizer_shot_backend(Program&& program) {
    return std::make_unique<StabilizerShotSimulation>(std::move(program));
}

}  // namespace internal

std::unique_ptr<Simulation> make_stabilizer_shot_simulation(const Circuit& circuit) {
    return internal::stabilizer_shot_backend(internal::lower_for_simulation(circuit));
}

}  // namespace vorn
