#include <algorithm>
#include <atomic>
#include <bit>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "program/program.h"
#include "simulation/adjoint_steps.h"
#include "simulation/messages.h"
#include "simulation/pauli_masks.h"
#include "statevector/worker_pool.h"
#include "vorn/parameterized.h"

// The adjoint method. With psi_k the state after the first k gates and lambda_k = U_{k+1}^dagger
// ... U_N^dagger H psi_N, the derivative of <psi_N|H|psi_N> by an angle a of gate k is
// 2 Re <lambda_k| dU_k/da |psi_{k-1}> = 2 Re <lambda_k| (dU_k/da) U_k^dagger |psi_k>. Walking the
// gates backwards, each step reads the derivative of each of its angles from the two states as they
// stand, then undoes the gate on both (psi_{k-1} = U_k^dagger psi_k, lambda_{k-1} = U_k^dagger
// lambda_k), so the pass holds two states whatever the number of parameters. The walk goes chunk by
// chunk over runs of gates that fit in cache (simulation/adjoint_steps.h). Each angle's derivative
// then goes to its parameters through the affine expression's coefficients.
namespace vorn {
namespace {

using Amplitude = std::complex<double>;

// The terms of a Hamiltonian that flip the same bits (one X mask), each as its Z mask and its
// weight c i^(number of Y).
struct FlipGroup {
    std::size_t xmask = 0;
    std::vector<std::size_t> zmasks;
    std::vector<Amplitude> weights;
};

// H |psi> in one pass over the output: each block of H|psi> sums, group by group, its weights
// times the amplitudes of psi the group's flip brings there, so that every term costs arithmetic
// on a block in cache rather than a pass over the whole state. Each output amplitude is the sum of
// the same products in the same order whoever computes its block.
std::vector<Amplitude> apply_hamiltonian(const State& state, const Hamiltonian& hamiltonian) {
    const std::size_t count = state.amplitudes.size();
    const auto n = static_cast<std::size_t>(std::countr_zero(count));
    std::vector<FlipGroup> groups;
    for (const auto& [coefficient, pauli] : hamiltonian) {
        if (pauli.size() != n) throw std::invalid_argument(internal::pauli_length_message);
        const internal::PauliMasks masks = internal::pauli_masks(pauli);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const FlipGroup& g) { return g.xmask == masks.xmask; });
        if (group == groups.end()) group = groups.insert(groups.end(), FlipGroup{masks.xmask, {}, {}});
        group->zmasks.push_back(masks.zmask);
        group->weights.push_back(internal::times_i_power(masks.n_y & 3u, Amplitude{coefficient, 0.0}));
    }
    std::vector<Amplitude> out(count);
    const std::size_t block = std::min(count, std::size_t{1} << internal::adjoint_block_qubits);
    const std::size_t blocks = count / block;
    const Amplitude* psi = state.amplitudes.data();
    // The parity of each index within a block, by table: the processors this is built for need not
    // count bits in one instruction.
    std::vector<unsigned char> parity(block);
    for (std::size_t j = 1; j < block; ++j) parity[j] = static_cast<unsigned char>(parity[j >> 1] ^ (j & 1u));
    const auto one_block = [&](std::size_t b) {
        Amplitude* v = out.data() + b * block;
        const std::size_t first = b * block;
        std::vector<std::size_t> varying_masks;
        std::vector<Amplitude> varying_weights;
        for (const FlipGroup& group : groups) {
            const std::size_t high = first ^ (group.xmask & ~(block - 1));
            const std::size_t low_flip = group.xmask & (block - 1);
            // A term whose Z mask misses the block's bits has one sign over the whole block: those
            // add up to one constant; the others keep a sign per amplitude.
            Amplitude constant{};
            varying_masks.clear();
            varying_weights.clear();
            for (std::size_t t = 0; t < group.zmasks.size(); ++t) {
                const Amplitude w = (std::popcount(high & group.zmasks[t]) & 1u) ? -group.weights[t] : group.weights[t];
                const std::size_t low_mask = group.zmasks[t] & (block - 1);
                if (low_mask == 0) {
                    constant += w;
                } else {
                    varying_masks.push_back(low_mask);
                    varying_weights.push_back(w);
                }
            }
            const std::size_t terms = varying_masks.size();
            if (terms == 0) {
                for (std::size_t j = 0; j < block; ++j) {
                    const Amplitude a = psi[high | (j ^ low_flip)];
                    v[j] += Amplitude{constant.real() * a.real() - constant.imag() * a.imag(),
                                      constant.real() * a.imag() + constant.imag() * a.real()};
                }
                continue;
            }
            for (std::size_t j = 0; j < block; ++j) {
                const std::size_t low = j ^ low_flip;
                double re = constant.real(), im = constant.imag();
                for (std::size_t t = 0; t < terms; ++t) {
                    // (-1)^(parity of the block bits under the Z mask) w, exactly.
                    const double sign = parity[low & varying_masks[t]] ? -1.0 : 1.0;
                    re += sign * varying_weights[t].real();
                    im += sign * varying_weights[t].imag();
                }
                const Amplitude a = psi[high | low];
                v[j] += Amplitude{re * a.real() - im * a.imag(), re * a.imag() + im * a.real()};
            }
        }
    };
    if (n <= internal::adjoint_pool_qubits || num_threads() <= 1) {
        for (std::size_t b = 0; b < blocks; ++b) one_block(b);
    } else {
        std::atomic<std::size_t> next{0};
        internal::run_on_pool_threads(num_threads(), [&] {
            for (std::size_t b = next++; b < blocks; b = next++) one_block(b);
        });
    }
    return out;
}

}  // namespace

std::vector<double> CompiledCircuit::gradient(const Hamiltonian& hamiltonian, const std::vector<double>& values) const {
    // The backward pass's loops read double amplitudes; a single-precision state has none.
    if (options_.precision != Precision::Double)
        throw std::invalid_argument(internal::single_precision_gradient_message);
    const internal::Program program = filled(values);
    State psi = run_filled(program, n_qubits_ <= internal::adjoint_pool_qubits);
    State lambda;
    lambda.amplitudes = apply_hamiltonian(psi, hamiltonian);
    const std::vector<const internal::AngleSlot*> reads_of = internal::backward_reads(program, slots());
    const std::vector<internal::BackStep> steps = internal::backward_steps(program, slots());
    std::vector<double> sums(reads_of.size(), 0.0);
    const std::vector<internal::BackSegment> segments = internal::plan_back_segments(steps, n_qubits_);
    internal::run_back_segments(psi, lambda, steps, segments, n_qubits_, sums);
    std::vector<double> gradient(parameters_.size(), 0.0);
    for (std::size_t r = 0; r < reads_of.size(); ++r) {
        const double term = 2.0 * sums[r];
        for (std::size_t i = 0; i < reads_of[r]->parameters.size(); ++i)
            gradient[reads_of[r]->parameters[i]] += reads_of[r]->coefficients[i] * term;
    }
    return gradient;
}

}  // namespace vorn
