#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "simulation/messages.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "simulation/trajectory_program.h"
#include "simulation/trajectory_shot.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

// Shots side by side each hold a state of their own; they use at most this share of the memory the
// system reports available.
constexpr std::uint64_t memory_share_divisor = 2;

// Simulates every shot from the state after the prefix. A shot draws one output of the caller's
// engine and runs on an engine seeded with it, so a table of shots is the same whatever the number
// of threads that drew it, and row k is what the k-th of successive sample() calls returns.
class TrajectorySimulation final : public Simulation {
public:
    explicit TrajectorySimulation(const Circuit& circuit)
        : program_(internal::lower_for_trajectories(circuit)) {
        start_ = zero_state(program_.n_qubits);
        std::vector<std::size_t> map(program_.n_qubits);
        std::iota(map.begin(), map.end(), std::size_t{0});
        apply_circuit(start_, program_.prefix, map, nullptr);
    }

    std::string_view name() const override { return "trajectory"; }

    std::size_t n_clbits() const override { return program_.n_clbits; }

    std::vector<int> sample(std::mt19937& engine) const override {
        std::vector<std::uint8_t> row(program_.n_clbits, 0);
        State work = start_;
        run_shot(engine(), work, row.data());
        return std::vector<int>(row.begin(), row.end());
    }

    double expval(const std::string&) const override {
        throw std::invalid_argument(internal::shot_by_shot_expval_message);
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = program_.n_clbits;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        std::vector<std::uint32_t> seeds(shots);
        for (std::uint32_t& seed : seeds) seed = static_cast<std::uint32_t>(engine());
        if (program_.steps.empty()) {
            // Nothing happens after the prefix: every shot is the zero register.
            return table;
        }
        internal::run_side_by_side(
            shots, worker_count(shots), [&] { return State(start_); },
            [&](std::size_t k, State& state) {
                std::copy(start_.amplitudes.begin(), start_.amplitudes.end(), state.amplitudes.begin());
                run_shot(seeds[k], state, table.data() + k * width);
            });
        return table;
    }

private:
    void run_shot(std::uint32_t seed, State& work, std::uint8_t* row) const {
        std::mt19937 engine(seed);
        internal::run_trajectory(program_, work, engine, row);
    }

    // The configured thread count, no more than the shots, and no more states than half the
    // available memory holds (at least one: the calling thread's).
    std::size_t worker_count(std::size_t shots) const {
        std::size_t workers = std::min<std::size_t>(num_threads(), shots);
        const std::uint64_t state_bytes = start_.amplitudes.size() * sizeof(start_.amplitudes[0]);
        if (workers > 1 && state_bytes >= (std::uint64_t{16} << 20)) {
            const auto available = internal::available_memory_bytes();
            const std::uint64_t room = available ? *available / memory_share_divisor / state_bytes : 1;
            workers = std::max<std::size_t>(1, std::min<std::uint64_t>(workers, room));
        }
        return workers;
    }

    internal::TrajectoryProgram program_;
    State start_;
};

}  // namespace

std::unique_ptr<Simulation> make_trajectory_simulation(const Circuit& circuit) {
    return std::make_unique<TrajectorySimulation>(circuit);
}

}  // namespace vorn
