#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "trajectory/noisy_backend.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "simulation/trajectory_program.h"
#include "trajectory/trajectory_shot.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

// Simulates every shot from the state after the prefix. A shot draws one output of the caller's
// engine and runs on an engine seeded with it, so a table of shots is the same whatever the number
// of threads that drew it, and row k is what the k-th of successive sample() calls returns.
class TrajectorySimulation final : public Simulation {
public:
    explicit TrajectorySimulation(const Circuit& circuit)
        : program_(internal::lower_for_trajectories(circuit, true)) {
        // The prefix runs on the qubits its records name only: the others are |0> until a step
        // brings them in, so a wide circuit whose prefix is narrow never holds its whole register.
        std::vector<bool> named(program_.n_qubits, false);
        for (const DagNode& node : program_.prefix.dag().nodes) {
            for (std::size_t q : node.gate.qubits)
                if (q < named.size()) named[q] = true;
        }
        std::vector<std::size_t> qubits;  // state bit j is qubit qubits[j]
        std::vector<std::size_t> map(program_.n_qubits, 0);
        for (std::size_t q = 0; q < program_.n_qubits; ++q) {
            if (named[q]) {
                map[q] = qubits.size();
                qubits.push_back(q);
            }
        }
        State prefix_state = zero_state(qubits.size());
        apply_circuit(prefix_state, program_.prefix, map, nullptr);
        start_ = internal::compact_start(prefix_state, qubits, program_.n_qubits);
        const std::size_t most = internal::most_qubits_held(program_, start_);
        internal::require_state_memory(most);  // the same refusal a whole state of that size meets
        shot_bytes_ = most >= 59 ? ~std::uint64_t{0} : sizeof(std::complex<double>) << most;
    }

    std::string_view name() const override { return internal::simulation_name(Method::Trajectory); }

    std::size_t n_clbits() const override { return program_.n_clbits; }

    bool shot_by_shot() const override { return true; }

    std::vector<int> sample(std::mt19937& engine) const override {
        std::vector<std::uint8_t> row(program_.n_clbits, 0);
        internal::ShotState work = start_;
        run_shot(engine(), work, row.data());
        return std::vector<int>(row.begin(), row.end());
    }

    double expval(const std::string&) const override {
        throw std::invalid_argument(internal::shot_by_shot_expval_message);
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = program_.n_clbits;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        const std::vector<std::uint32_t> seeds = internal::shot_seeds(engine, shots);
        if (program_.steps.empty()) {
            // Nothing happens after the prefix: every shot is the zero register.
            return table;
        }
        // Each worker holds a state of its own, counted at the most a shot can hold.
        internal::run_side_by_side(
            shots, internal::side_by_side_workers(shots, shot_bytes_),
            [&] { return internal::ShotState(start_); },
            [&](std::size_t k, internal::ShotState& state) {
                state = start_;
                run_shot(seeds[k], state, table.data() + k * width);
            });
        return table;
    }

private:
    void run_shot(std::uint32_t seed, internal::ShotState& work, std::uint8_t* row) const {
        std::mt19937 engine(seed);
        internal::run_trajectory(program_, work, engine, row);
    }

    internal::TrajectoryProgram program_;
    internal::ShotState start_;
    std::uint64_t shot_bytes_ = 0;
};

}  // namespace

std::unique_ptr<Simulation> make_trajectory_simulation(const Circuit& circuit) {
    internal::TrajectoryProgram program = internal::lower_for_trajectories(circuit);
    if (internal::has_noise_steps(program)) return internal::make_noisy_simulation(std::move(program));
    return std::make_unique<TrajectorySimulation>(circuit);
}

}  // namespace vorn
