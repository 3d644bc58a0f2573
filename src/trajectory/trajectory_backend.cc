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

#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "simulation/shot_steps.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "statevector/fused_runner.h"
#include "statevector/program.h"
#include "trajectory/measure_early.h"
#include "trajectory/noisy_backend.h"
#include "trajectory/trajectory_shot.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

// Simulates every shot from the state after the prefix. A shot draws one output of the caller's
// engine and runs on an engine seeded with it, so a table of shots is the same whatever the number
// of threads that drew it, and row k is what the k-th of successive sample() calls returns.
class TrajectorySimulation final : public Simulation {
public:
    // When the prefix ends at a measurement or a reset, the records after the last one on its qubit
    // move behind it into the steps, so that it (and the measurements measure_early then moves
    // among them) takes its qubit out of every shot's state early.
    explicit TrajectorySimulation(internal::Program&& program) : n_clbits_(program.n_clbits) {
        const internal::Traits& traits = program.traits;
        const std::size_t n = program.n_qubits, first = traits.prefix_record, cut = traits.early_cut;
        const std::vector<std::size_t>& start = program.record_start;
        if (first < program.records())
            internal::append_shot_steps(steps_, program, start[first], start[first + 1]);
        internal::append_shot_steps(steps_, program, start[cut], start[first]);
        if (first < program.records())
            internal::append_shot_steps(steps_, program, start[first + 1], program.size());
        internal::measure_early(steps_);
        for (const internal::Instruction& step : steps_) internal::require_in_register(step, n_clbits_);
        forms_ = internal::monomial_forms(steps_);

        // The prefix runs on the qubits its records name only: the others are |0> until a step
        // brings them in, so a wide circuit whose prefix is narrow never holds its whole register.
        std::vector<std::size_t> qubits;  // state bit j is qubit qubits[j]
        std::vector<std::size_t> map(n, 0);
        for (std::size_t q = 0; q < n; ++q) {
            if (traits.first_named[q] < cut) {
                map[q] = qubits.size();
                qubits.push_back(q);
            }
        }
        std::vector<internal::Instruction> prefix(
            program.instructions.begin(),
            program.instructions.begin() + static_cast<std::ptrdiff_t>(start[cut]));
        for (internal::Instruction& instruction : prefix)
            for (std::size_t& q : instruction.qubits) q = map[q];
        State prefix_state = zero_state(qubits.size());
        internal::run_exact(prefix_state, prefix.data(), prefix.data() + prefix.size(), nullptr);
        start_ = internal::compact_start(prefix_state, qubits, n);

        const std::size_t most = internal::most_qubits_held(steps_, start_);
        internal::require_state_memory(most);  // the same refusal a whole state of that size meets
        shot_bytes_ = most >= 59 ? ~std::uint64_t{0} : sizeof(std::complex<double>) << most;
    }

    std::string_view name() const override { return internal::simulation_name(Method::Trajectory); }

    std::size_t n_clbits() const override { return n_clbits_; }

    bool shot_by_shot() const override { return true; }

    std::vector<int> sample(std::mt19937& engine) const override {
        std::vector<std::uint8_t> row(n_clbits_, 0);
        internal::ShotState work = start_;
        run_shot(engine(), work, row.data());
        return std::vector<int>(row.begin(), row.end());
    }

    double expval(const std::string&) const override {
        throw std::invalid_argument(internal::shot_by_shot_expval_message);
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = n_clbits_;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        const std::vector<std::uint32_t> seeds = internal::shot_seeds(engine, shots);
        if (steps_.empty()) {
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
        internal::run_trajectory(steps_, forms_, work, engine, row);
    }

    std::size_t n_clbits_;
    std::vector<internal::Instruction> steps_;
    std::vector<internal::MonomialForm> forms_;
    internal::ShotState start_;
    std::uint64_t shot_bytes_ = 0;
};

}  // namespace

namespace internal {

// A noisy program goes to the trajectories of noisy_backend, every other one is simulated here.
std::unique_ptr<Simulation> trajectory_backend(Program&& program) {
    require_sound(program, "simulate: ", Measurements::in_order);
    add_matrices(program);
    const bool noisy = std::any_of(program.begin(), program.end(), [](const Instruction& instruction) {
        return instruction.op == Instruction::Op::channel || instruction.op == Instruction::Op::readout;
    });
    if (noisy) return make_noisy_simulation(std::move(program));
    return std::make_unique<TrajectorySimulation>(std::move(program));
}

}  // namespace internal

std::unique_ptr<Simulation> make_trajectory_simulation(const Circuit& circuit) {
    return internal::trajectory_backend(internal::lower_for_simulation(circuit));
}

}  // namespace vorn
