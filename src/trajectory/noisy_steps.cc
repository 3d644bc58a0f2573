#include "trajectory/noisy_steps.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "simulation/engines.h"
#include "simulation/shot_steps.h"
#include "simulation/trajectory_noise.h"

namespace vorn::internal {
namespace {

// The plain complex product: std::complex's operator* also checks every result for the infinite
// and NaN cases of Annex G, which a state of finite amplitudes never needs and which costs the
// kernels their speed.
inline Amplitude mul(Amplitude a, Amplitude b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

void apply_one(Amplitude* a, std::size_t size, std::size_t q, const Amplitude* m) {
    const std::size_t bit = std::size_t{1} << q;
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            const Amplitude a0 = a[i];
            const Amplitude a1 = a[i + bit];
            a[i] = mul(m[0], a0) + mul(m[1], a1);
            a[i + bit] = mul(m[2], a0) + mul(m[3], a1);
        }
    }
}

// Index k of size/4 with zero bits inserted at positions lo < hi.
inline std::size_t spread_two(std::size_t k, std::size_t lo, std::size_t hi) {
    const std::size_t low_mask = (std::size_t{1} << lo) - 1;
    k = ((k & ~low_mask) << 1) | (k & low_mask);
    const std::size_t high_mask = (std::size_t{1} << hi) - 1;
    return ((k & ~high_mask) << 1) | (k & high_mask);
}

void apply_two(Amplitude* a, std::size_t size, const Instruction& step, const GateKernel& kernel) {
    const std::size_t q0 = step.qubits[0];
    const std::size_t q1 = step.qubits[1];
    const std::size_t lo = q0 < q1 ? q0 : q1;
    const std::size_t hi = q0 < q1 ? q1 : q0;
    const std::size_t b0 = std::size_t{1} << q0;
    const std::size_t b1 = std::size_t{1} << q1;
    const std::size_t offset[4] = {0, b0, b1, b0 | b1};
    const Amplitude* m = step.matrix.data();
    const std::size_t quarter = size / 4;
    for (std::size_t k = 0; k < quarter; ++k) {
        const std::size_t i = spread_two(k, lo, hi);
        const Amplitude in[4] = {a[i], a[i + offset[1]], a[i + offset[2]], a[i + offset[3]]};
        if (kernel.unit) {
            for (std::size_t r = 0; r < 4; ++r) a[i + offset[r]] = in[kernel.source[r]];
        } else if (kernel.monomial) {
            for (std::size_t r = 0; r < 4; ++r)
                a[i + offset[r]] = mul(kernel.factor[r], in[kernel.source[r]]);
        } else {
            for (std::size_t r = 0; r < 4; ++r)
                a[i + offset[r]] = mul(m[r * 4], in[0]) + mul(m[r * 4 + 1], in[1]) +
                                   mul(m[r * 4 + 2], in[2]) + mul(m[r * 4 + 3], in[3]);
        }
    }
}

// Any k-qubit matrix: for every index with the k qubits' bits clear, gather, multiply, scatter.
void apply_many(Amplitude* a, std::size_t size, const Instruction& step) {
    const std::size_t k = step.qubits.size();
    const std::size_t dim = std::size_t{1} << k;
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
        if ((base & mask) != 0) continue;
        for (std::size_t r = 0; r < dim; ++r) in[r] = a[base + offset[r]];
        for (std::size_t r = 0; r < dim; ++r) {
            Amplitude sum = 0.0;
            for (std::size_t c = 0; c < dim; ++c) sum += mul(m[r * dim + c], in[c]);
            a[base + offset[r]] = sum;
        }
    }
}

double probability_of_one(const Amplitude* a, std::size_t size, std::size_t q) {
    const std::size_t bit = std::size_t{1} << q;
    double p = 0.0;
    for (std::size_t base = bit; base < size; base += 2 * bit)
        for (std::size_t i = base; i < base + bit; ++i) p += std::norm(a[i]);
    return p;
}

// Draws the outcome and keeps the matching half of the state, renormalised. With `to_zero`, an
// outcome of 1 is moved onto the |0> half (a reset).
int measure_and_collapse(Amplitude* a, std::size_t size, std::size_t q, std::mt19937& engine, bool to_zero) {
    const double p1 = probability_of_one(a, size, q);
    const int outcome = unit_draw(engine) < p1 ? 1 : 0;
    const double kept = outcome == 1 ? p1 : 1.0 - p1;
    const double scale = kept > 0.0 ? 1.0 / std::sqrt(kept) : 0.0;
    const std::size_t bit = std::size_t{1} << q;
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            if (outcome == 0) {
                a[i] *= scale;
                a[i + bit] = 0.0;
            } else if (to_zero) {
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

GateKernel gate_kernel(const Instruction& step) {
    GateKernel kernel;
    if (step.op != Instruction::Op::gate || step.qubits.size() != 2) return kernel;
    kernel.monomial = true;
    kernel.unit = true;
    for (std::size_t r = 0; r < 4; ++r) {
        int nonzero = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            const Amplitude m = step.matrix[r * 4 + c];
            if (m == Amplitude(0.0, 0.0)) continue;
            ++nonzero;
            kernel.source[r] = static_cast<std::uint8_t>(c);
            kernel.factor[r] = m;
        }
        if (nonzero != 1) {
            kernel.monomial = kernel.unit = false;
            return kernel;
        }
        if (kernel.factor[r] != Amplitude(1.0, 0.0)) kernel.unit = false;
    }
    return kernel;
}

void apply_gate_step(Amplitude* a, std::size_t size, const Instruction& step, const GateKernel& kernel) {
    if (step.qubits.size() == 1) {
        apply_one(a, size, step.qubits[0], step.matrix.data());
    } else if (step.qubits.size() == 2) {
        apply_two(a, size, step, kernel);
    } else {
        apply_many(a, size, step);
    }
}

void run_steps(const std::vector<Instruction>& steps, const std::vector<GateKernel>& kernels,
               std::size_t first, std::size_t last, Amplitude* a, std::size_t size, std::mt19937& engine,
               std::uint8_t* row) {
    for (std::size_t s = first; s < last; ++s) {
        const Instruction& step = steps[s];
        switch (step.op) {
            case Instruction::Op::gate:
                apply_gate_step(a, size, step, kernels[s]);
                break;
            case Instruction::Op::measure:
                row[step.clbit] =
                    static_cast<std::uint8_t>(measure_and_collapse(a, size, step.qubits[0], engine, false));
                break;
            case Instruction::Op::reset:
                measure_and_collapse(a, size, step.qubits[0], engine, true);
                break;
            case Instruction::Op::channel:
                apply_channel(a, size, step, step.qubits.data(), engine);
                break;
            case Instruction::Op::readout:
                apply_readout(row, step, engine);
                break;
            case Instruction::Op::condition:
                if (!condition_holds(step, row)) s += step.skip;
                break;
            case Instruction::Op::probe:  // not among a shot's steps
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
                break;
        }
    }
}

void TerminalTable::build(const std::vector<std::size_t>& qubits, const Amplitude* a, std::size_t size) {
    qubits_ = qubits;
    const std::size_t m = qubits.size();
    levels_.resize(m + 1);
    levels_[m].assign(std::size_t{1} << m, 0.0);
    std::vector<double>& full = levels_[m];
    bool in_order = (std::size_t{1} << m) == size;
    for (std::size_t k = 0; k < m; ++k) in_order = in_order && qubits[k] == k;
    if (in_order) {  // every qubit, measured from qubit 0 up: the index is the basis state
        for (std::size_t i = 0; i < size; ++i) full[i] = std::norm(a[i]);
    } else {
        for (std::size_t i = 0; i < size; ++i) {
            std::size_t index = 0;
            for (std::size_t k = 0; k < m; ++k) index |= ((i >> qubits[k]) & 1u) << k;
            full[index] += std::norm(a[i]);
        }
    }
    // Level k: the outcomes of the first k measurements (bit j of the index is measurement j).
    for (std::size_t k = m; k-- > 0;) {
        const std::size_t half = std::size_t{1} << k;
        levels_[k].resize(half);
        for (std::size_t p = 0; p < half; ++p) levels_[k][p] = levels_[k + 1][p] + levels_[k + 1][p | half];
    }
    std::size_t widest = 0;
    for (const std::size_t q : qubits) widest = q + 1 > widest ? q + 1 : widest;
    position_.assign(widest, ~std::size_t{0});
    for (std::size_t k = 0; k < m; ++k) position_[qubits[k]] = k;
}

void TerminalTable::read(const std::vector<Instruction>& steps, std::size_t first, std::mt19937& engine,
                         std::uint8_t* row) const {
    std::size_t prefix = 0;
    std::size_t known = 0;  // measurements drawn so far
    for (std::size_t s = first; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        if (step.op == Instruction::Op::readout) {
            apply_readout(row, step, engine);
            continue;
        }
        const std::size_t k = position_[step.qubits[0]];
        const double r = unit_draw(engine);
        if (k < known) {  // measured before: it reads what the first measurement left
            row[step.clbit] = static_cast<std::uint8_t>((prefix >> k) & 1u);
            continue;
        }
        const double whole = levels_[k][prefix];
        const double one = levels_[k + 1][prefix | (std::size_t{1} << k)];
        const int outcome = r * whole < one ? 1 : 0;
        prefix |= static_cast<std::size_t>(outcome) << k;
        known = k + 1;
        row[step.clbit] = static_cast<std::uint8_t>(outcome);
    }
}

}  // namespace vorn::internal
