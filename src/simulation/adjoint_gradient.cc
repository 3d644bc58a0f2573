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

// a * b written out: std::complex's operator* checks for infinities through a library call, which
// would dominate these small loops.
inline Amplitude times(Amplitude a, Amplitude b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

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

// y = m x for one block's Dim amplitudes, m row-major.
template <std::size_t Dim>
inline void local_product(const Amplitude* m, const Amplitude* x, Amplitude* y) {
    for (std::size_t i = 0; i < Dim; ++i) {
        Amplitude v{};
        for (std::size_t j = 0; j < Dim; ++j) v += times(m[i * Dim + j], x[j]);
        y[i] = v;
    }
}

// Blocks [first, last) on Dim local amplitudes: sum[s] += Re <lambda| D_s |psi> over the blocks,
// each block loaded once for every derivative.
template <std::size_t Dim>
void read_blocks(const Amplitude* p, const Amplitude* l, const std::vector<std::vector<Amplitude>>& derivatives,
                 const std::size_t* sorted, const std::size_t* offsets, std::size_t first, std::size_t last,
                 double* sum) {
    const std::size_t k = static_cast<std::size_t>(std::countr_zero(Dim));
    Amplitude a[Dim], b[Dim], t[Dim];
    for (std::size_t r = first; r < last; ++r) {
        const std::size_t base = with_zeros(r, sorted, k);
        for (std::size_t j = 0; j < Dim; ++j) {
            a[j] = p[base | offsets[j]];
            b[j] = l[base | offsets[j]];
        }
        for (std::size_t s = 0; s < derivatives.size(); ++s) {
            local_product<Dim>(derivatives[s].data(), a, t);
            double term = 0.0;
            for (std::size_t i = 0; i < Dim; ++i) term += b[i].real() * t[i].real() + b[i].imag() * t[i].imag();
            sum[s] += term;
        }
    }
}

// read_blocks for one qubit at position t >= 2, where four consecutive blocks sit side by side: the
// four are taken together, each with its own sums (added in a fixed order at the end), which lets
// the compiler keep them in vector registers. Chunks start at multiples of four blocks.
void read_pairs(const Amplitude* p, const Amplitude* l, const std::vector<std::vector<Amplitude>>& derivatives,
                std::size_t t, std::size_t first, std::size_t last, double* sum) {
    const std::size_t stride = std::size_t{1} << t;
    const double* P = reinterpret_cast<const double*>(p);
    const double* L = reinterpret_cast<const double*>(l);
    for (std::size_t s = 0; s < derivatives.size(); ++s) {
        const Amplitude* d = derivatives[s].data();
        const double d00r = d[0].real(), d00i = d[0].imag(), d01r = d[1].real(), d01i = d[1].imag();
        const double d10r = d[2].real(), d10i = d[2].imag(), d11r = d[3].real(), d11i = d[3].imag();
        double acc[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t r = first; r < last; r += 4) {
            const std::size_t low = r & (stride - 1);
            const std::size_t base = ((r ^ low) << 1) | low;
            const double* a0 = P + 2 * base;
            const double* a1 = P + 2 * (base + stride);
            const double* b0 = L + 2 * base;
            const double* b1 = L + 2 * (base + stride);
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const std::size_t re = 2 * lane, im = 2 * lane + 1;
                const double v0r = (d00r * a0[re] - d00i * a0[im]) + (d01r * a1[re] - d01i * a1[im]);
                const double v0i = (d00r * a0[im] + d00i * a0[re]) + (d01r * a1[im] + d01i * a1[re]);
                const double v1r = (d10r * a0[re] - d10i * a0[im]) + (d11r * a1[re] - d11i * a1[im]);
                const double v1i = (d10r * a0[im] + d10i * a0[re]) + (d11r * a1[im] + d11i * a1[re]);
                acc[lane] += (b0[re] * v0r + b0[im] * v0i) + (b1[re] * v1r + b1[im] * v1i);
            }
        }
        sum[s] += ((acc[0] + acc[1]) + acc[2]) + acc[3];
    }
}

// 2 Re <lambda| D_s |psi> for each derivative D_s of one gate, on its qubits. The state is cut into
// chunks of a fixed number of blocks that the pool's threads take in turn; each chunk keeps its own
// sums, added in chunk order afterwards: the same bits whatever the thread count.
std::vector<double> derivative_terms(const State& psi, const State& lambda, std::size_t n_qubits,
                                     const internal::QubitList& qubits,
                                     const std::vector<std::vector<Amplitude>>& derivatives) {
    constexpr std::size_t chunk_blocks = std::size_t{1} << 10;
    const std::size_t k = qubits.size();
    const std::size_t dim = std::size_t{1} << k;
    const std::size_t n = derivatives.size();
    std::vector<std::size_t> sorted(qubits.begin(), qubits.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> offsets(dim);
    for (std::size_t j = 0; j < dim; ++j) {
        std::size_t offset = 0;
        for (std::size_t m = 0; m < k; ++m)
            if ((j >> m) & 1u) offset |= std::size_t{1} << qubits[m];
        offsets[j] = offset;
    }
    const std::size_t blocks = (std::size_t{1} << n_qubits) >> k;
    const std::size_t chunks = (blocks + chunk_blocks - 1) / chunk_blocks;
    std::vector<double> sums(chunks * n, 0.0);
    const Amplitude* p = psi.amplitudes.data();
    const Amplitude* l = lambda.amplitudes.data();
    const auto chunk = [&](std::size_t c) {
        double* sum = sums.data() + c * n;
        const std::size_t first = c * chunk_blocks;
        const std::size_t last = std::min(blocks, first + chunk_blocks);
        switch (k) {
            case 1:
                if (qubits[0] >= 2) {
                    read_pairs(p, l, derivatives, qubits[0], first, last, sum);
                } else {
                    read_blocks<2>(p, l, derivatives, sorted.data(), offsets.data(), first, last, sum);
                }
                return;
            case 2:
                read_blocks<4>(p, l, derivatives, sorted.data(), offsets.data(), first, last, sum);
                return;
            case 3:
                read_blocks<8>(p, l, derivatives, sorted.data(), offsets.data(), first, last, sum);
                return;
            case 4:
                read_blocks<16>(p, l, derivatives, sorted.data(), offsets.data(), first, last, sum);
                return;
            default:
                read_blocks<32>(p, l, derivatives, sorted.data(), offsets.data(), first, last, sum);
                return;
        }
    };
    if (chunks == 1) {
        chunk(0);
    } else {
        std::atomic<std::size_t> next{0};
        internal::run_on_pool_threads(num_threads(), [&] {
            for (std::size_t c = next++; c < chunks; c = next++) chunk(c);
        });
    }
    std::vector<double> totals(n, 0.0);
    for (std::size_t c = 0; c < chunks; ++c)
        for (std::size_t s = 0; s < n; ++s) totals[s] += sums[c * n + s];
    for (double& total : totals) total *= 2.0;
    return totals;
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

}  // namespace

std::vector<double> CompiledCircuit::gradient(const Hamiltonian& hamiltonian, const std::vector<double>& values) const {
    const internal::Program program = filled(values);
    State psi = run_filled(program);
    State lambda;
    lambda.amplitudes = apply_hamiltonian(psi, hamiltonian);
    std::vector<double> gradient(parameters_.size(), 0.0);
    const std::vector<internal::AngleSlot>& slots = this->slots();
    std::size_t slot = slots.size();
    std::vector<const internal::AngleSlot*> mine;
    std::vector<std::vector<Amplitude>> derivatives;
    for (std::size_t k = program.instructions.size(); k-- > 0;) {
        const internal::Instruction& gate = program.instructions[k];
        const internal::GateInfo* row = internal::gate_info(gate.kind);
        if (gate.op != internal::Instruction::Op::gate || row == nullptr || row->matrix == nullptr) continue;
        const std::size_t dim = std::size_t{1} << row->n_qubits;
        std::vector<Amplitude> matrix(dim * dim);
        row->matrix(*row, gate.angles.data(), matrix.data());
        undo(psi, gate, *row, matrix);
        mine.clear();
        derivatives.clear();
        while (slot > 0 && slots[slot - 1].instruction == k) {
            const internal::AngleSlot* s = &slots[--slot];
            std::vector<Amplitude> d(dim * dim);
            internal::angle_derivative(*row, gate.angles.data(), s->angle, d.data());
            mine.push_back(s);
            derivatives.push_back(std::move(d));
        }
        if (!mine.empty()) {
            const std::vector<double> terms = derivative_terms(psi, lambda, n_qubits_, gate.qubits, derivatives);
            for (std::size_t t = 0; t < mine.size(); ++t)
                for (std::size_t i = 0; i < mine[t]->parameters.size(); ++i)
                    gradient[mine[t]->parameters[i]] += mine[t]->coefficients[i] * terms[t];
        }
        undo(lambda, gate, *row, matrix);
    }
    return gradient;
}

}  // namespace vorn
