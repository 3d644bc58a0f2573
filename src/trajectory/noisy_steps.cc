/*
 * Runs a shot's steps on a state vector one at a time, writing measured bits into the shot's row.
 * The measurements at the end of the steps are handled by TerminalTable instead of collapsing the
 * state for each. TerminalTable::build turns the amplitudes into a table of marginal probabilities
 * once. TerminalTable::read then samples every outcome from that table, with one uniform draw per
 * measurement.
 */
#include "trajectory/noisy_steps.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "simulation/engines.h"
#include "simulation/shot_steps.h"
#include "simulation/trajectory_noise.h"
#include "statevector/collapse.h"
#include "statevector/kernels.h"

namespace vorn::internal {

void apply_gate_step(State& state, const Instruction& step) {
    apply_kind(state, step.kind, step.angles.data(), step.qubits.data(), step.qubits.size(), step.matrix,
               LoopPolicy::inline_loop());
}

void run_steps(const std::vector<Instruction>& steps, std::size_t first, std::size_t last, State& state,
               std::mt19937& engine, std::uint8_t* row) {
    for (std::size_t s = first; s < last; ++s) {
        const Instruction& step = steps[s];
        switch (step.op) {
            case Instruction::Op::gate:
                apply_gate_step(state, step);
                break;
            case Instruction::Op::measure:
                // The outcome is stored in the step's classical bit; a reset below also draws, but
                // it discards the outcome and collapses to zero.
                row[step.clbit] = static_cast<std::uint8_t>(
                    measure_and_collapse(state, step.qubits[0], unit_draw(engine), Collapse::keep));
                break;
            case Instruction::Op::reset:
                measure_and_collapse(state, step.qubits[0], unit_draw(engine), Collapse::to_zero);
                break;
            case Instruction::Op::channel:
                // The state's precision picks the element type T, so the channel works directly on
                // the raw amplitudes.
                by_precision(state, [&]<class T>() {
                    std::vector<std::complex<T>>& amplitudes = amplitudes_of<T>(state);
                    apply_channel(amplitudes.data(), amplitudes.size(), step, step.qubits.data(), engine);
                });
                break;
            case Instruction::Op::readout:
                apply_readout(row, step, engine);
                break;
            case Instruction::Op::condition:
                // Skipping moves s forward, and the loop's ++s then lands past the skipped steps.
                // For example, a failing condition at 5 with skip 2 resumes at 8.
                if (!condition_holds(step, row)) s += step.skip;
                break;
            case Instruction::Op::probe:  // not among a shot's steps
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
                break;
        }
    }
}

// Single-precision amplitudes are widened, so the probabilities are summed in double.
template <class T>
void TerminalTable::build(const std::complex<T>* a, std::size_t size) {
    const auto norm = [a](std::size_t i) {
        return std::norm(std::complex<double>{static_cast<double>(a[i].real()), static_cast<double>(a[i].imag())});
    };
    const std::size_t m = qubits_.size();
    // levels_[m] holds the joint distribution of all m outcomes, and each lower level sums out the
    // last measurement.
    levels_.resize(m + 1);
    levels_[m].assign(std::size_t{1} << m, 0.0);
    std::vector<double>& full = levels_[m];
    // The fast path applies when the state has exactly m qubits, measured as 0, 1, ..., m-1.
    // Otherwise bit qubits_[k] of i moves to bit k; for example, qubits_ = {2, 0} and i = 0b101
    // give index 0b11.
    bool in_order = (std::size_t{1} << m) == size;
    for (std::size_t k = 0; k < m; ++k) in_order = in_order && qubits_[k] == k;
    if (in_order) {  // every qubit, measured from qubit 0 up: the index is the basis state
        for (std::size_t i = 0; i < size; ++i) full[i] = norm(i);
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            std::size_t index = 0;
            for (std::size_t k = 0; k < m; ++k) index |= ((i >> qubits_[k]) & 1u) << k;
            full[index] += norm(i);
        }
    }
    // Level k: the outcomes of the first k measurements (bit j of the index is measurement j).
    for (std::size_t k = m; k-- > 0;) {
        const std::size_t half = std::size_t{1} << k;
        levels_[k].resize(half);
        // For example, full = {0.5, 0, 0, 0.5} gives level 1 = {0.5, 0.5} and level 0 = {1}.
        for (std::size_t p = 0; p < half; ++p) levels_[k][p] = levels_[k + 1][p] + levels_[k + 1][p | half];
    }
    std::size_t widest = 0;
    for (const std::size_t q : qubits_) widest = q + 1 > widest ? q + 1 : widest;
    // Qubits below the widest that are not measured keep the all-ones value.
    position_.assign(widest, ~std::size_t{0});
    for (std::size_t k = 0; k < m; ++k) position_[qubits_[k]] = k;
}

void TerminalTable::build(const State& state) {
    by_precision(state, [&]<class T>() {
        const std::vector<std::complex<T>>& amplitudes = amplitudes_of<T>(state);
        build(amplitudes.data(), amplitudes.size());
    });
}

void TerminalTable::read(const std::vector<Instruction>& steps, std::size_t first, std::mt19937& engine,
                         std::uint8_t* row) const {
    // prefix holds the outcomes drawn so far, with bit k for measurement k.
    std::size_t prefix = 0;
    std::size_t known = 0;  // measurements drawn so far
    for (std::size_t s = first; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        if (step.op == Instruction::Op::readout) {
            apply_readout(row, step, engine);
            continue;
        }
        const std::size_t k = position_[step.qubits[0]];
        // A draw is taken for every measurement, repeated ones included.
        const double r = unit_draw(engine);
        if (k < known) {  // measured before: it reads what the first measurement left
            row[step.clbit] = static_cast<std::uint8_t>((prefix >> k) & 1u);
            continue;
        }
        const double whole = levels_[k][prefix];
        const double one = levels_[k + 1][prefix | (std::size_t{1} << k)];
        // Comparing r*whole with one picks 1 with probability one/whole, the chance of a 1 given
        // prefix, without dividing; when whole is 0 the outcome is 0. On the table above with r =
        // 0.7: at k = 0, 0.7*1 < 0.5 fails, so the outcome is 0. At k = 1, whole = 0.5 and one =
        // 0, so the outcome is 0.
        const int outcome = r * whole < one ? 1 : 0;
        prefix |= static_cast<std::size_t>(outcome) << k;
        known = k + 1;
        row[step.clbit] = static_cast<std::uint8_t>(outcome);
    }
}

}  // namespace vorn::internal
