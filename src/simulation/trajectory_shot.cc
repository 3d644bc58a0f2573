/*
 * Runs one shot's steps, in order, on a state vector that the caller has already advanced past the
 * prefix. Gates go through a 2x2 kernel or a gather-multiply-scatter kernel. Measurements and
 * resets draw from the engine and collapse the state. Noise steps are handed to apply_channel and
 * apply_readout. Conditions read the shot's row, which earlier measurements wrote, and skip the
 * steps of their operation.
 */
#include "simulation/trajectory_shot.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

#include "simulation/engines.h"
#include "simulation/trajectory_noise.h"

// Sequential kernels for shots run side by side: each shot owns its thread, so nothing here goes
// through the worker pool. The loops run in ascending index order; a shot's result depends on its
// engine alone.
namespace vorn::internal {
namespace {

using Amplitude = std::complex<double>;

// Visits each pair of indices that differ only in bit q. The row-major 2x2 m maps (a0, a1) to new
// values. For q=1, bit=2 and the pairs are (0,2), (1,3), (4,6), (5,7) and so on.
void apply_one(Amplitude* a, std::size_t size, std::size_t q, const Amplitude* m) {
    const std::size_t bit = std::size_t{1} << q;
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            const Amplitude a0 = a[i];
            const Amplitude a1 = a[i + bit];
            a[i] = m[0] * a0 + m[1] * a1;
            a[i + bit] = m[2] * a0 + m[3] * a1;
        }
    }
}

// Any k-qubit matrix: for every index with the k qubits' bits clear, gather the 2^k amplitudes,
// multiply, scatter.
void apply_many(Amplitude* a, std::size_t size, const TrajectoryStep& step) {
    const std::size_t k = step.n_qubits;
    const std::size_t dim = std::size_t{1} << k;
    // Bit j of r sets qubit j's bit in offset[r]. For example, with qubits {3,0}, offsets for
    // r=0..3 are 0, 8, 1, 9.
    std::array<std::size_t, 32> offset{};
    std::size_t mask = 0;
    for (std::size_t j = 0; j < k; ++j) mask |= std::size_t{1} << step.qubits[j];
    for (std::size_t r = 0; r < dim; ++r) {
        std::size_t o = 0;
        for (std::size_t j = 0; j < k; ++j)
            if ((r >> j) & 1u) o |= std::size_t{1} << step.qubits[j];
        offset[r] = o;
    }
    std::array<Amplitude, 32> in{};
    const Amplitude* m = step.matrix.data();
    for (std::size_t base = 0; base < size; ++base) {
        // Only indices with all operator bits clear serve as a group base, so each group is
        // handled exactly once.
        if ((base & mask) != 0) continue;
        // The whole group is read before any write, so every row's sum uses the old amplitudes.
        for (std::size_t r = 0; r < dim; ++r) in[r] = a[base + offset[r]];
        for (std::size_t r = 0; r < dim; ++r) {
            Amplitude sum = 0.0;
            for (std::size_t c = 0; c < dim; ++c) sum += m[r * dim + c] * in[c];
            a[base + offset[r]] = sum;
        }
    }
}

double probability_of_one(const Amplitude* a, std::size_t size, std::size_t q) {
    const std::size_t bit = std::size_t{1} << q;
    double p = 0.0;
    // Starts at `bit` so that only indices with bit q set are summed.
    for (std::size_t base = bit; base < size; base += 2 * bit)
        for (std::size_t i = base; i < base + bit; ++i) p += std::norm(a[i]);
    return p;
}

// Draws the outcome and keeps the matching half of the state, renormalised. With `to_zero`, an
// outcome of 1 is moved onto the |0> half (a reset).
int measure_and_collapse(Amplitude* a, std::size_t size, std::size_t q, std::mt19937& engine, bool to_zero) {
    const double p1 = probability_of_one(a, size, q);
    // With p1=0.3, draws below 0.3 give outcome 1.
    const int outcome = unit_draw(engine) < p1 ? 1 : 0;
    const double kept = outcome == 1 ? p1 : 1.0 - p1;
    // A kept weight of zero gives scale 0, so the state is zeroed rather than divided by zero.
    const double scale = kept > 0.0 ? 1.0 / std::sqrt(kept) : 0.0;
    const std::size_t bit = std::size_t{1} << q;
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            if (outcome == 0) {
                a[i] *= scale;
                a[i + bit] = 0.0;
            } else if (to_zero) {
                // In a reset, the renormalised |1> half moves onto |0>.
                a[i] = a[i + bit] * scale;
                a[i + bit] = 0.0;
            } else {
                a[i] = 0.0;
                a[i + bit] *= scale;
            }
        }
    }
    return outcome;
}

}  // namespace

void run_trajectory(const TrajectoryProgram& program, State& work, std::mt19937& engine, std::uint8_t* row) {
    Amplitude* a = work.amplitudes.data();
    const std::size_t size = work.amplitudes.size();
    const std::vector<TrajectoryStep>& steps = program.steps;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const TrajectoryStep& step = steps[s];
        switch (step.op) {
            case TrajectoryStep::Op::gate:
                // A single-qubit gate skips the offset setup of apply_many.
                if (step.n_qubits == 1) {
                    apply_one(a, size, step.qubits[0], step.matrix.data());
                } else {
                    apply_many(a, size, step);
                }
                break;
            case TrajectoryStep::Op::measure:
                // The raw outcome is written here; a later readout step may flip it.
                row[step.clbit] =
                    static_cast<std::uint8_t>(measure_and_collapse(a, size, step.qubits[0], engine, false));
                break;
            case TrajectoryStep::Op::reset:
                measure_and_collapse(a, size, step.qubits[0], engine, true);
                break;
            case TrajectoryStep::Op::channel:
                apply_channel(a, size, step, engine);
                break;
            case TrajectoryStep::Op::readout:
                apply_readout(row, step, engine);
                break;
            case TrajectoryStep::Op::condition: {
                std::uint64_t held = 0;
                for (std::size_t i = 0; i < step.bits.size(); ++i)
                    held |= std::uint64_t{row[step.bits[i]]} << i;
                // Adding skip here and then the loop's ++s jumps past the operation. With s=5 and
                // skip=2, the next step run is 8.
                if (held != step.value) s += step.skip;
                break;
            }
        }
    }
}

}  // namespace vorn::internal
