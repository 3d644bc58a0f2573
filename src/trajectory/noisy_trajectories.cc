#include "trajectory/noisy_trajectories.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "simulation/shot_steps.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "simulation/trajectory_noise.h"
#include "statevector/fused_runner.h"
#include "statevector/kernels.h"
#include "statevector/program.h"
#include "trajectory/noisy_steps.h"
#include "vorn/statevector.h"

namespace vorn::internal {
namespace {

using Op = Instruction::Op;

bool is_pauli_channel(const Instruction& step) { return step.op == Op::channel && !step.weights.empty(); }

}  // namespace

// A noisy circuit's shots, each the same as walking every step in order with the shot's own engine
// (as the trajectory back end does), computed with less work:
//
// - Up to the first step that is neither a gate nor a Pauli channel (`shared_end_`), nothing a shot
//   draws depends on its state: the shot's Pauli draws come first from its engine, and it equals the
//   noiseless walk up to its first drawn error. Shots therefore start from a copy of the noiseless
//   state at that step (each worker walks the noiseless state forward once, taking its shots in
//   order of their first error), and a shot without any error there starts from the noiseless state
//   at shared_end_ itself.
// - The measurements and readout errors at the end (from `tail_` on) are drawn from one table of
//   outcome probabilities (TerminalTable) instead of collapsing the state once per measurement; the
//   shots without an error before the tail share one table.
//
// A shot's result depends on its seed alone, whatever the thread that runs it.
class NoisyTrajectories::Shots {
public:
    Shots(Program&& program, Precision precision) : n_clbits_(program.n_clbits) {
        const std::size_t prefix_end = program.traits.prefix_end;
        append_shot_steps(steps_, program, prefix_end, program.size());
        for (const Instruction& step : steps_) require_in_register(step, n_clbits_);
        start_ = zero_state(program.n_qubits, precision);
        run_exact(start_, program.instructions.data(), program.instructions.data() + prefix_end, nullptr);
        const std::vector<Instruction>& steps = steps_;
        shared_end_ = 0;
        while (shared_end_ < steps.size() &&
               (steps[shared_end_].op == Op::gate || is_pauli_channel(steps[shared_end_]))) {
            if (is_pauli_channel(steps[shared_end_])) ++shared_channels_;
            ++shared_end_;
        }
        tail_ = steps.size();
        while (tail_ > shared_end_ &&
               (steps[tail_ - 1].op == Op::measure || steps[tail_ - 1].op == Op::readout))
            --tail_;
        // A condition whose operation reaches into the tail keeps the tail step by step.
        for (std::size_t s = 0; s < tail_; ++s)
            if (steps[s].op == Op::condition && s + steps[s].skip >= tail_) tail_ = steps.size();
        for (std::size_t s = tail_; s < steps.size(); ++s) {
            const std::size_t q = steps[s].qubits[0];
            if (steps[s].op == Op::measure &&
                std::find(tail_qubits_.begin(), tail_qubits_.end(), q) == tail_qubits_.end())
                tail_qubits_.push_back(q);
        }
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const {
        const std::size_t width = n_clbits_;
        std::vector<std::uint8_t> table = shot_table(shots, width);
        const std::vector<std::uint32_t> seeds = shot_seeds(engine, shots);
        if (steps_.empty()) return table;

        // Each shot's errors before shared_end_, drawn first from its engine.
        std::vector<std::vector<std::pair<std::size_t, std::size_t>>> errors(shots);
        std::vector<std::size_t> first(shots, shared_end_);
        for (std::size_t k = 0; k < shots; ++k) {
            std::mt19937 shot_engine(seeds[k]);
            for (std::size_t s = 0; s < shared_end_; ++s) {
                if (!is_pauli_channel(steps_[s])) continue;
                const std::size_t pauli = draw_pauli(steps_[s], shot_engine);
                if (pauli != 0) errors[k].emplace_back(s, pauli);
            }
            if (!errors[k].empty()) first[k] = errors[k][0].first;
        }
        std::vector<std::size_t> walked;  // shots that walk steps on a state of their own
        std::vector<std::size_t> clean;   // shots read from the noiseless state's table alone
        for (std::size_t k = 0; k < shots; ++k) {
            if (first[k] == shared_end_ && tail_ == shared_end_) {
                clean.push_back(k);
            } else {
                walked.push_back(k);
            }
        }
        std::stable_sort(walked.begin(), walked.end(),
                         [&](std::size_t a, std::size_t b) { return first[a] < first[b]; });

        const Checkpoints& saved = checkpoints();
        if (!clean.empty() && tail_ < steps_.size()) {
            for (const std::size_t k : clean) {
                std::mt19937 shot_engine = engine_after_shared(seeds[k]);
                saved.outcomes.read(steps_, tail_, shot_engine, table.data() + k * width);
            }
        }
        if (walked.empty()) return table;

        // Each worker keeps two states and a table of outcomes.
        const std::uint64_t state_bytes = bytes_of(start_);
        run_side_by_side(
            walked.size(), side_by_side_workers(walked.size(), state_bytes, 3),
            [&] {
                return Walker{start_, shared_end_ + 1, start_, {}};
            },
            [&](std::size_t j, Walker& w) {
                const std::size_t k = walked[j];
                // From the cursor when it is on the way, else from the last checkpoint before.
                const std::size_t c = static_cast<std::size_t>(
                    std::upper_bound(saved.steps.begin(), saved.steps.end(), first[k]) - saved.steps.begin() -
                    1);
                if (w.at < saved.steps[c] || w.at > first[k]) {
                    w.cursor.amplitudes = saved.states[c].amplitudes;
                    w.cursor.single_amplitudes = saved.states[c].single_amplitudes;
                    w.at = saved.steps[c];
                }
                advance(w.cursor, w.at, first[k]);
                w.at = first[k];
                std::copy(w.cursor.amplitudes.begin(), w.cursor.amplitudes.end(), w.state.amplitudes.begin());
                std::copy(w.cursor.single_amplitudes.begin(), w.cursor.single_amplitudes.end(),
                          w.state.single_amplitudes.begin());
                std::size_t e = 0;
                for (std::size_t s = w.at; s < shared_end_; ++s) {
                    const Instruction& step = steps_[s];
                    if (step.op == Op::gate) {
                        apply_gate_step(w.state, step);
                    } else if (e < errors[k].size() && errors[k][e].first == s) {
                        by_precision(w.state, [&]<class T>() {
                            std::vector<std::complex<T>>& a = amplitudes_of<T>(w.state);
                            apply_pauli_string(a.data(), a.size(), step, step.qubits.data(), errors[k][e].second);
                        });
                        ++e;
                    }
                }
                std::mt19937 shot_engine = engine_after_shared(seeds[k]);
                std::uint8_t* row = table.data() + k * width;
                run_steps(steps_, shared_end_, tail_, w.state, shot_engine, row);
                if (tail_ < steps_.size()) {
                    w.outcomes.build(tail_qubits_, w.state);
                    w.outcomes.read(steps_, tail_, shot_engine, row);
                }
            });
        return table;
    }

private:
    // What a worker keeps from one walked shot to the next.
    struct Walker {
        State cursor;    // the noiseless state at step `at`
        std::size_t at;  // shared_end_ + 1: nowhere yet
        State state;     // the shot's own state
        TerminalTable outcomes;
    };

    // Noiseless states along the shared steps, made on first use and kept for every later call (the
    // Python side draws shots in small tables): states[i] is the state at step steps[i], the last
    // at shared_end_, with the table of its final measurements.
    struct Checkpoints {
        std::vector<std::size_t> steps;
        std::vector<State> states;
        TerminalTable outcomes;
    };

    const Checkpoints& checkpoints() const {
        std::call_once(checkpoints_made_, [&] {
            const std::uint64_t state_bytes = bytes_of(start_);
            const std::size_t count = state_bytes <= (std::uint64_t{16} << 20) ? 8 : 2;
            Checkpoints made;
            State state = start_;
            std::size_t at = 0;
            for (std::size_t i = 0; i <= count; ++i) {
                const std::size_t step = i == count ? shared_end_ : i * shared_end_ / count;
                if (!made.steps.empty() && step == made.steps.back()) continue;
                advance(state, at, step);
                at = step;
                made.steps.push_back(step);
                made.states.push_back(state);
            }
            if (tail_ < steps_.size()) {
                const State& last = made.states.back();
                made.outcomes.build(tail_qubits_, last);
            }
            checkpoints_ = std::move(made);
        });
        return checkpoints_;
    }

    // Moves a noiseless state from step `from` to step `to` (both at most shared_end_).
    void advance(State& state, std::size_t from, std::size_t to) const {
        for (std::size_t s = from; s < to; ++s) {
            if (steps_[s].op == Op::gate)
                apply_gate_step(state, steps_[s]);
        }
    }

    static std::uint64_t bytes_of(const State& state) {
        return state.amplitudes.size() * sizeof(state.amplitudes[0]) +
               state.single_amplitudes.size() * sizeof(state.single_amplitudes[0]);
    }

    // A shot's engine past the draws of the Pauli channels before shared_end_ (two outputs each).
    std::mt19937 engine_after_shared(std::uint32_t seed) const {
        std::mt19937 shot_engine(seed);
        shot_engine.discard(2 * shared_channels_);
        return shot_engine;
    }

public:
    std::size_t n_clbits_;

private:
    std::vector<Instruction> steps_;
    State start_;
    std::size_t shared_end_ = 0;
    std::size_t shared_channels_ = 0;
    std::size_t tail_ = 0;
    std::vector<std::size_t> tail_qubits_;
    mutable std::once_flag checkpoints_made_;
    mutable Checkpoints checkpoints_;
};

NoisyTrajectories::NoisyTrajectories(Program&& program, Precision precision)
    : shots_(std::make_unique<Shots>(std::move(program), precision)) {}
NoisyTrajectories::NoisyTrajectories(NoisyTrajectories&&) noexcept = default;
NoisyTrajectories::~NoisyTrajectories() = default;

std::size_t NoisyTrajectories::n_clbits() const { return shots_->n_clbits_; }

std::vector<std::uint8_t> NoisyTrajectories::sample_many(std::mt19937& engine, std::size_t shots) const {
    return shots_->sample_many(engine, shots);
}

}  // namespace vorn::internal
