#include "trajectory/plain_trajectories.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "simulation/messages.h"
#include "simulation/shot_steps.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "statevector/fused_runner.h"
#include "statevector/program.h"
#include "trajectory/measure_early.h"
#include "trajectory/trajectory_shot.h"

namespace vorn::internal {

// Simulates every shot from the state after the prefix. A shot draws one output of the caller's
// engine and runs on an engine seeded with it, so a table of shots is the same whatever the number
// of threads that drew it, and row k is what the k-th of successive sample() calls returns.
class PlainTrajectories::Shots {
public:
    // When the prefix ends at a measurement or a reset, the records after the last one on its qubit
    // move behind it into the steps, so that it (and the measurements measure_early then moves
    // among them) takes its qubit out of every shot's state early.
    Shots(Program&& program, Precision precision) : n_clbits_(program.n_clbits) {
        const Traits& traits = program.traits;
        const std::size_t n = program.n_qubits, first = traits.prefix_record, cut = traits.early_cut;
        const std::vector<std::size_t>& start = program.record_start;
        if (first < program.records())
            append_shot_steps(steps_, program, start[first], start[first + 1]);
        append_shot_steps(steps_, program, start[cut], start[first]);
        if (first < program.records())
            append_shot_steps(steps_, program, start[first + 1], program.size());
        measure_early(steps_);
        for (const Instruction& step : steps_) require_in_register(step, n_clbits_);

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
        std::vector<Instruction> prefix(
            program.instructions.begin(),
            program.instructions.begin() + static_cast<std::ptrdiff_t>(start[cut]));
        for (Instruction& instruction : prefix)
            for (std::size_t& q : instruction.qubits) q = map[q];
        State prefix_state = zero_state(qubits.size(), precision);
        run_exact(prefix_state, prefix.data(), prefix.data() + prefix.size(), nullptr);
        start_ = compact_start(prefix_state, qubits, n);

        const std::size_t most = most_qubits_held(steps_, start_);
        require_state_memory(most, precision);  // the same refusal a whole state of that size meets
        const std::size_t bytes = precision == Precision::Single ? sizeof(std::complex<float>) : sizeof(std::complex<double>);
        shot_bytes_ = most >= 59 ? ~std::uint64_t{0} : bytes << most;
    }

    std::vector<int> sample(std::mt19937& engine) const {
        std::vector<std::uint8_t> row(n_clbits_, 0);
        ShotState work = start_;
        run_shot(engine(), work, row.data());
        return std::vector<int>(row.begin(), row.end());
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const {
        const std::size_t width = n_clbits_;
        std::vector<std::uint8_t> table = shot_table(shots, width);
        const std::vector<std::uint32_t> seeds = shot_seeds(engine, shots);
        if (steps_.empty()) {
            // Nothing happens after the prefix: every shot is the zero register.
            return table;
        }
        // Each worker holds a state of its own, counted at the most a shot can hold.
        run_side_by_side(
            shots, side_by_side_workers(shots, shot_bytes_),
            [&] { return ShotState(start_); },
            [&](std::size_t k, ShotState& state) {
                state = start_;
                run_shot(seeds[k], state, table.data() + k * width);
            });
        return table;
    }

    std::size_t n_clbits_;

private:
    void run_shot(std::uint32_t seed, ShotState& work, std::uint8_t* row) const {
        std::mt19937 engine(seed);
        run_trajectory(steps_, work, engine, row);
    }

    std::vector<Instruction> steps_;
    ShotState start_;
    std::uint64_t shot_bytes_ = 0;
};

PlainTrajectories::PlainTrajectories(Program&& program, Precision precision)
    : shots_(std::make_unique<Shots>(std::move(program), precision)) {}
PlainTrajectories::PlainTrajectories(PlainTrajectories&&) noexcept = default;
PlainTrajectories::~PlainTrajectories() = default;

std::size_t PlainTrajectories::n_clbits() const { return shots_->n_clbits_; }

std::vector<int> PlainTrajectories::sample(std::mt19937& engine) const { return shots_->sample(engine); }

std::vector<std::uint8_t> PlainTrajectories::sample_many(std::mt19937& engine, std::size_t shots) const {
    return shots_->sample_many(engine, shots);
}

}  // namespace vorn::internal
