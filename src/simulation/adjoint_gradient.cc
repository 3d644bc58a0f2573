#include <algorithm>
#include <atomic>
#include <bit>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "circuit/gate_catalog.h"
#include "program/program.h"
#include "simulation/adjoint_steps.h"
#include "simulation/messages.h"
#include "simulation/pauli_masks.h"
#include "statevector/kernels.h"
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

// H |psi>, term by term.
std::vector<Amplitude> apply_hamiltonian(const State& state, const Hamiltonian& hamiltonian) {
    const std::size_t count = state.amplitudes.size();
    const auto n = static_cast<std::size_t>(std::countr_zero(count));
    std::vector<Amplitude> out(count);
    for (const auto& [coefficient, pauli] : hamiltonian) {
        if (pauli.size() != n) throw std::invalid_argument(internal::pauli_length_message);
        const internal::PauliMasks masks = internal::pauli_masks(pauli);
        const unsigned phase = masks.n_y & 3u;
        // Each index is written by one k alone, so any split of the loop gives the same sums.
        const double c = coefficient;
        internal::LoopPolicy::pool().run(count, [&, c](std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                const unsigned sign = std::popcount(k & masks.zmask) & 1u;
                const Amplitude a = internal::times_i_power(phase + 2 * sign, state.amplitudes[k]);
                out[k ^ masks.xmask] += Amplitude{c * a.real(), c * a.imag()};
            }
        });
    }
    return out;
}

// The gates whose undoing the backward pass walks: every gate of a known kind with a matrix.
const internal::GateInfo* undone(const internal::Instruction& gate) {
    if (gate.op != internal::Instruction::Op::gate) return nullptr;
    const internal::GateInfo* row = internal::gate_info(gate.kind);
    return row == nullptr || row->matrix == nullptr ? nullptr : row;
}

// The slots read by the backward pass, in the order it reads them: last instruction first, and
// within an instruction its last slot first.
std::vector<const internal::AngleSlot*> backward_reads(const internal::Program& program,
                                                       const std::vector<internal::AngleSlot>& slots) {
    std::vector<const internal::AngleSlot*> reads;
    for (std::size_t s = slots.size(); s-- > 0;)
        if (undone(program.instructions[slots[s].instruction]) != nullptr) reads.push_back(&slots[s]);
    return reads;
}

// One step per gate, last gate first: U^dagger (the conjugate transpose, exact in floating point)
// and, per slot of the gate, M = (dU/da) U^dagger, which reads the derivative from the states as
// they stand before the gate is undone.
std::vector<internal::BackStep> backward_steps(const internal::Program& program,
                                               const std::vector<internal::AngleSlot>& slots) {
    std::vector<internal::BackStep> steps;
    std::size_t slot = slots.size();
    std::size_t read = 0;
    std::vector<Amplitude> matrix, derivative;
    for (std::size_t k = program.instructions.size(); k-- > 0;) {
        const internal::Instruction& gate = program.instructions[k];
        const internal::GateInfo* row = undone(gate);
        if (row == nullptr) {
            while (slot > 0 && slots[slot - 1].instruction == k) --slot;
            continue;
        }
        const std::size_t dim = std::size_t{1} << row->n_qubits;
        matrix.assign(dim * dim, Amplitude{});
        row->matrix(*row, gate.angles.data(), matrix.data());
        internal::BackStep step;
        step.qubits.assign(gate.qubits.begin(), gate.qubits.begin() + row->n_qubits);
        step.dagger.resize(dim * dim);
        for (std::size_t i = 0; i < dim; ++i)
            for (std::size_t j = 0; j < dim; ++j) step.dagger[i * dim + j] = std::conj(matrix[j * dim + i]);
        step.diagonal = true;
        step.monomial = true;
        for (std::size_t i = 0; i < dim; ++i) {
            std::size_t non_zero = 0;
            for (std::size_t j = 0; j < dim; ++j) {
                if (step.dagger[i * dim + j] == Amplitude{}) continue;
                ++non_zero;
                if (i != j) step.diagonal = false;
            }
            if (non_zero != 1) step.monomial = false;
        }
        step.first_read = read;
        while (slot > 0 && slots[slot - 1].instruction == k) {
            const internal::AngleSlot& s = slots[--slot];
            derivative.assign(dim * dim, Amplitude{});
            internal::angle_derivative(*row, gate.angles.data(), s.angle, derivative.data());
            std::vector<Amplitude> m(dim * dim);
            for (std::size_t i = 0; i < dim; ++i) {
                for (std::size_t j = 0; j < dim; ++j) {
                    Amplitude v{};
                    for (std::size_t t = 0; t < dim; ++t) v += derivative[i * dim + t] * step.dagger[t * dim + j];
                    m[i * dim + j] = v;
                }
            }
            step.reads.push_back(std::move(m));
            ++read;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

}  // namespace

std::vector<double> CompiledCircuit::gradient(const Hamiltonian& hamiltonian, const std::vector<double>& values) const {
    const internal::Program program = filled(values);
    State psi = run_filled(program);
    State lambda;
    lambda.amplitudes = apply_hamiltonian(psi, hamiltonian);
    const std::vector<const internal::AngleSlot*> reads_of = backward_reads(program, slots());
    std::vector<internal::BackStep> steps = backward_steps(program, slots());
    std::vector<double> sums(reads_of.size(), 0.0);
    internal::run_back_segments(psi, lambda, steps, internal::plan_back_segments(steps, n_qubits_), n_qubits_, sums);
    std::vector<double> gradient(parameters_.size(), 0.0);
    for (std::size_t r = 0; r < reads_of.size(); ++r) {
        const double term = 2.0 * sums[r];
        for (std::size_t i = 0; i < reads_of[r]->parameters.size(); ++i)
            gradient[reads_of[r]->parameters[i]] += reads_of[r]->coefficients[i] * term;
    }
    return gradient;
}

}  // namespace vorn
