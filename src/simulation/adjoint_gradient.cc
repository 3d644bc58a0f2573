#include <algorithm>
#include <atomic>
#include <bit>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "circuit/gate_catalog.h"
#include "program/program.h"
#include "simulation/messages.h"
#include "simulation/pauli_masks.h"
#include "statevector/kernels.h"
#include "statevector/worker_pool.h"
#include "vorn/parameterized.h"

// The adjoint method. With psi_k the state after the first k gates and lambda_k = U_{k+1}^dagger
// ... U_N^dagger H psi_N, the derivative of <psi_N|H|psi_N> by an angle a of gate k is
// 2 Re <lambda_k| dU_k/da |psi_{k-1}>. Walking the gates backwards, each step undoes one gate on
// both states (psi_{k-1} = U_k^dagger psi_k, lambda_{k-1} = U_k^dagger lambda_k) and reads the
// derivative of each of its angles from the two states directly, one local block at a time, so
// the pass holds two states whatever the number of parameters. Each angle's derivative then goes
// to its parameters through the affine expression's coefficients.
namespace vorn {
namespace {

using Amplitude = std::complex<double>;

// The basis index whose bits at the (ascending) positions `sorted` are zero and whose other bits
// read `r` from the lowest up.
std::size_t with_zeros(std::size_t r, const std::size_t* sorted, std::size_t k) {
    for (std::size_t j = 0; j < k; ++j) {
        const std::size_t low = r & ((std::size_t{1} << sorted[j]) - 1);
        r = ((r ^ low) << 1) | low;
    }
    return r;
}

// state <- U^dagger state for one gate, through the state vector's kernels: a Hermitian kind is its
// own inverse, a rotation or phase of one angle is undone by the negated angle (exactly: the sine
// is odd and the cosine even in floating point too), any other kind by its conjugate transpose.
void undo(State& state, const internal::Instruction& gate, const internal::GateInfo& row,
          const std::vector<Amplitude>& matrix) {
    std::vector<std::size_t> qubits(gate.qubits.begin(), gate.qubits.end());
    switch (gate.kind) {
        case GateKind::h:
        case GateKind::x:
        case GateKind::y:
        case GateKind::z:
        case GateKind::id:
        case GateKind::ch:
        case GateKind::cx:
        case GateKind::cy:
        case GateKind::cz:
        case GateKind::swap:
        case GateKind::ccx:
        case GateKind::cswap:
        case GateKind::c3x:
        case GateKind::c4x:
            internal::apply_kind(state, gate.kind, gate.angles.data(), qubits.data(), internal::LoopPolicy::pool());
            return;
        case GateKind::rx:
        case GateKind::ry:
        case GateKind::rz:
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cp:
        case GateKind::rxx:
        case GateKind::rzz: {
            const double negated = -gate.angles[0];
            internal::apply_kind(state, gate.kind, &negated, qubits.data(), internal::LoopPolicy::pool());
            return;
        }
        default:
            break;
    }
    const std::size_t dim = std::size_t{1} << row.n_qubits;
    std::vector<Amplitude> dagger(dim * dim);
    for (std::size_t i = 0; i < dim; ++i)
        for (std::size_t j = 0; j < dim; ++j) dagger[i * dim + j] = std::conj(matrix[j * dim + i]);
    internal::apply_matrix(state, qubits, dagger);
}

// 2 Re <lambda| D |psi> on the gate's qubits. The blocks are summed in chunks of a fixed size,
// which the pool's threads take in turn, and the chunks' sums are added in chunk order: the same
// bits whatever the thread count.
double derivative_term(const std::vector<Amplitude>& lambda, const std::vector<Amplitude>& psi, std::size_t n_qubits,
                       const internal::QubitList& qubits, const std::vector<Amplitude>& d) {
    constexpr std::size_t chunk_blocks = std::size_t{1} << 12;
    const std::size_t k = qubits.size();
    const std::size_t dim = std::size_t{1} << k;
    std::vector<std::size_t> sorted(qubits.begin(), qubits.end());
    std::vector<std::size_t> offsets(dim);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t j = 0; j < dim; ++j) {
        std::size_t offset = 0;
        for (std::size_t m = 0; m < k; ++m)
            if ((j >> m) & 1u) offset |= std::size_t{1} << qubits[m];
        offsets[j] = offset;
    }
    const std::size_t blocks = (std::size_t{1} << n_qubits) >> k;
    const std::size_t chunks = (blocks + chunk_blocks - 1) / chunk_blocks;
    std::vector<double> sums(chunks, 0.0);
    const auto chunk = [&](std::size_t c) {
        double total = 0.0;
        const std::size_t last = std::min(blocks, (c + 1) * chunk_blocks);
        for (std::size_t r = c * chunk_blocks; r < last; ++r) {
            const std::size_t base = with_zeros(r, sorted.data(), k);
            for (std::size_t i = 0; i < dim; ++i) {
                Amplitude row{};
                for (std::size_t j = 0; j < dim; ++j) row += d[i * dim + j] * psi[base | offsets[j]];
                total += (std::conj(lambda[base | offsets[i]]) * row).real();
            }
        }
        sums[c] = total;
    };
    if (chunks == 1) {
        chunk(0);
    } else {
        std::atomic<std::size_t> next{0};
        internal::run_on_pool_threads(num_threads(), [&] {
            for (std::size_t c = next++; c < chunks; c = next++) chunk(c);
        });
    }
    double total = 0.0;
    for (const double sum : sums) total += sum;
    return 2.0 * total;
}

// H |psi>, term by term.
std::vector<Amplitude> apply_hamiltonian(const State& state, const Hamiltonian& hamiltonian) {
    const std::size_t count = state.amplitudes.size();
    const auto n = static_cast<std::size_t>(std::countr_zero(count));
    std::vector<Amplitude> out(count);
    for (const auto& [coefficient, pauli] : hamiltonian) {
        if (pauli.size() != n) throw std::invalid_argument(internal::pauli_length_message);
        const internal::PauliMasks masks = internal::pauli_masks(pauli);
        const unsigned phase = masks.n_y & 3u;
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned sign = std::popcount(k & masks.zmask) & 1u;
            out[k ^ masks.xmask] += coefficient * internal::times_i_power(phase + 2 * sign, state.amplitudes[k]);
        }
    }
    return out;
}

}  // namespace

std::vector<double> CompiledCircuit::gradient(const Hamiltonian& hamiltonian, const std::vector<double>& values) const {
    const internal::Program program = filled(values);
    State psi = run_filled(program);
    State lambda;
    lambda.amplitudes = apply_hamiltonian(psi, hamiltonian);
    std::vector<double> gradient(parameters_.size(), 0.0);
    std::vector<Amplitude> matrix, derivative;
    const std::vector<internal::AngleSlot>& slots = this->slots();
    std::size_t slot = slots.size();
    for (std::size_t k = program.instructions.size(); k-- > 0;) {
        const internal::Instruction& instruction = program.instructions[k];
        if (instruction.op != internal::Instruction::Op::gate) continue;
        const internal::GateInfo* row = internal::gate_info(instruction.kind);
        if (row == nullptr || row->matrix == nullptr) continue;
        const std::size_t dim = std::size_t{1} << row->n_qubits;
        matrix.assign(dim * dim, Amplitude{});
        row->matrix(*row, instruction.angles.data(), matrix.data());
        undo(psi, instruction, *row, matrix);
        while (slot > 0 && slots[slot - 1].instruction == k) {
            const internal::AngleSlot& s = slots[--slot];
            derivative.assign(dim * dim, Amplitude{});
            internal::angle_derivative(*row, instruction.angles.data(), s.angle, derivative.data());
            const double d =
                derivative_term(lambda.amplitudes, psi.amplitudes, n_qubits_, instruction.qubits, derivative);
            for (std::size_t t = 0; t < s.parameters.size(); ++t) gradient[s.parameters[t]] += s.coefficients[t] * d;
        }
        undo(lambda, instruction, *row, matrix);
    }
    return gradient;
}

}  // namespace vorn
