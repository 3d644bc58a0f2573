#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "statevector/program.h"
#include "trajectory/noisy_trajectories.h"
#include "trajectory/plain_trajectories.h"
#include "vorn/simulation.h"

// The trajectory back end: one shot at a time on a state vector, with one of two strategies picked
// from the program's traits. Without noise, shots go on from the state after the shot-by-shot
// prefix on compact states (plain_trajectories.h); with noise (a channel or a readout error), on
// whole states that share the noiseless work before each shot's first error
// (noisy_trajectories.h). Either way a shot depends on its seed alone.
namespace vorn {
namespace {

class TrajectorySimulation final : public Simulation {
public:
    TrajectorySimulation(internal::Program&& program, Precision precision)
        : shots_(pick(std::move(program), precision)) {}

    std::string_view name() const override { return internal::simulation_name(Method::Trajectory); }

    std::size_t n_clbits() const override {
        return std::visit([](const auto& shots) { return shots.n_clbits(); }, shots_);
    }

    bool shot_by_shot() const override { return true; }

    std::vector<int> sample(std::mt19937& engine) const override {
        if (const auto* plain = std::get_if<internal::PlainTrajectories>(&shots_)) return plain->sample(engine);
        const std::vector<std::uint8_t> row = sample_many(engine, 1);
        return std::vector<int>(row.begin(), row.end());
    }

    double expval(const std::string&) const override {
        throw std::invalid_argument(internal::shot_by_shot_expval_message);
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        return std::visit([&](const auto& strategy) { return strategy.sample_many(engine, shots); }, shots_);
    }

private:
    using Strategy = std::variant<internal::PlainTrajectories, internal::NoisyTrajectories>;

    static Strategy pick(internal::Program&& program, Precision precision) {
        if (program.traits.noisy)
            return Strategy(std::in_place_type<internal::NoisyTrajectories>, std::move(program), precision);
        return Strategy(std::in_place_type<internal::PlainTrajectories>, std::move(program), precision);
    }

    Strategy shots_;
};

}  // namespace

namespace internal {

std::unique_ptr<Simulation> trajectory_backend(Program&& program) {
    return trajectory_backend(std::move(program), RunOptions{});
}

std::unique_ptr<Simulation> trajectory_backend(Program&& program, const RunOptions& options) {
    require_sound(program, "simulate: ", Measurements::in_order);
    add_matrices(program);
    return std::make_unique<TrajectorySimulation>(std::move(program), options.precision);
}

}  // namespace internal

std::unique_ptr<Simulation> make_trajectory_simulation(const Circuit& circuit) {
    return internal::trajectory_backend(internal::lower_for_simulation(circuit, true));
}

}  // namespace vorn
