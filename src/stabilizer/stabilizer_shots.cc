#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "simulation/method_table.h"
#include "stabilizer/clifford_walk.h"
#include "stabilizer/inverse_tableau.h"
#include "simulation/messages.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "simulation/trajectory_noise.h"
#include "simulation/trajectory_program.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

constexpr const char* kPrefix = "stabilizer backend: ";

// One Pauli string of a Pauli channel, drawn as the state-vector trajectories draw it (string index
// = sum of p_j 4^j, p_j in I, X, Y, Z on the channel's qubit j), applied to the state: at most two
// sign flips per qubit.
void apply_pauli_channel(internal::InverseTableau& t, const internal::TrajectoryStep& step,
                         std::mt19937& engine) {
    const std::size_t drawn = internal::draw_pauli(step, engine);
    for (std::size_t j = 0; j < step.n_qubits; ++j) {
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
// classical register written to `row` (zeroed by the caller).
void run_shot(const internal::TrajectoryProgram& program, internal::InverseTableau& t, std::mt19937& engine,
              std::uint8_t* row) {
    const std::vector<internal::TrajectoryStep>& steps = program.steps;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const internal::TrajectoryStep& step = steps[s];
        switch (step.op) {
            case internal::TrajectoryStep::Op::gate:
                internal::apply_clifford_kind(t, step.kind, step.qubits.data());
                break;
            case internal::TrajectoryStep::Op::measure:
                row[step.clbit] = static_cast<std::uint8_t>(t.measure(step.qubits[0], engine));
                break;
            case internal::TrajectoryStep::Op::reset:
                t.reset(step.qubits[0], engine);
                break;
            case internal::TrajectoryStep::Op::channel:
                apply_pauli_channel(t, step, engine);
                break;
            case internal::TrajectoryStep::Op::readout:
                internal::apply_readout(row, step, engine);
                break;
            case internal::TrajectoryStep::Op::condition:
                if (!internal::condition_holds(step, row)) s += step.skip;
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
    explicit StabilizerShotSimulation(const Circuit& circuit)
        : program_(internal::lower_for_trajectories(circuit)), start_(program_.n_qubits) {
        for (const internal::TrajectoryStep& step : program_.steps) {
            if (step.op == internal::TrajectoryStep::Op::gate && !internal::is_clifford_gate(step.kind))
                throw std::invalid_argument(internal::non_clifford_message);
            if (step.op == internal::TrajectoryStep::Op::channel && step.weights.empty())
                throw std::invalid_argument(internal::requires_pauli_noise_message);
        }
        std::vector<const Circuit*> open;
        internal::apply_clifford(start_, program_.prefix, internal::identity_map(program_.n_qubits), open,
                                 kPrefix);
    }

    std::string_view name() const override { return internal::simulation_name(Method::Stabilizer); }

    std::size_t n_clbits() const override { return program_.n_clbits; }

    bool shot_by_shot() const override { return true; }

    std::vector<int> sample(std::mt19937& engine) const override {
        std::vector<std::uint8_t> row(program_.n_clbits, 0);
        internal::InverseTableau t = start_;
        std::mt19937 shot_engine(static_cast<std::uint32_t>(engine()));
        run_shot(program_, t, shot_engine, row.data());
        return std::vector<int>(row.begin(), row.end());
    }

    double expval(const std::string&) const override {
        throw std::invalid_argument(internal::shot_by_shot_expval_message);
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = program_.n_clbits;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        const std::vector<std::uint32_t> seeds = internal::shot_seeds(engine, shots);
        if (program_.steps.empty()) return table;
        // Each worker holds a tableau of its own.
        internal::run_side_by_side(
            shots, internal::side_by_side_workers(shots, start_.bytes()),
            [&] { return internal::InverseTableau(start_); },
            [&](std::size_t k, internal::InverseTableau& t) {
                if (k % 64 == 0) internal::poll_interrupt();
                t = start_;
                std::mt19937 shot_engine(seeds[k]);
                run_shot(program_, t, shot_engine, table.data() + k * width);
            });
        return table;
    }

private:
    internal::TrajectoryProgram program_;
    internal::InverseTableau start_;
};

}  // namespace

std::unique_ptr<Simulation> make_stabilizer_shot_simulation(const Circuit& circuit) {
    return std::make_unique<StabilizerShotSimulation>(circuit);
}

}  // namespace vorn
