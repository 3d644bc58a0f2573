#include <bit>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "density/density_messages.h"
#include "simulation/pauli_masks.h"
#include "statevector/kernels.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

using internal::Amplitude;

// The entries lent to the state-vector kernels as a state of 2n qubits, and given back on every
// path.
class LentState {
public:
    explicit LentState(DensityMatrix& rho) : rho_(rho) { state_.amplitudes.swap(rho_.entries); }
    ~LentState() { rho_.entries.swap(state_.amplitudes); }
    LentState(const LentState&) = delete;
    LentState& operator=(const LentState&) = delete;
    State& get() { return state_; }

private:
    DensityMatrix& rho_;
    State state_;
};

void require_operation(const DensityMatrix& rho, const std::vector<std::size_t>& qubits,
                       std::size_t entries) {
    const std::size_t k = qubits.size();
    for (std::size_t i = 0; i < k; ++i) {
        if (qubits[i] >= rho.n_qubits)
            throw std::out_of_range(internal::density_qubit_message(qubits[i], rho.n_qubits));
        for (std::size_t j = 0; j < i; ++j)
            if (qubits[i] == qubits[j])
                throw std::invalid_argument(internal::density_repeated_qubit_message(qubits[i]));
    }
    if (k > internal::max_channel_qubits || entries != (std::size_t{1} << (2 * k)))
        throw std::invalid_argument(internal::density_matrix_size_message(k, entries));
}

// The row qubits followed by the matching column qubits.
std::vector<std::size_t> both_sides(const std::vector<std::size_t>& qubits, std::size_t n) {
    std::vector<std::size_t> doubled = qubits;
    for (const std::size_t q : qubits) doubled.push_back(q + n);
    return doubled;
}

std::vector<Amplitude> conjugated(const std::vector<Amplitude>& matrix) {
    std::vector<Amplitude> out(matrix.size());
    for (std::size_t i = 0; i < matrix.size(); ++i) out[i] = std::conj(matrix[i]);
    return out;
}

// sum_i K_i (x) conj(K_i): entry (a + 2^k b, a' + 2^k b') = sum_i K_i[a][a'] conj(K_i[b][b']), the
// row part (a, a') on the low local bits as both_sides lists them.
std::vector<Amplitude> superoperator(const std::vector<std::vector<Amplitude>>& kraus, std::size_t k) {
    const std::size_t dim = std::size_t{1} << k;
    const std::size_t sdim = dim * dim;
    std::vector<Amplitude> out(sdim * sdim, Amplitude{0.0, 0.0});
    for (const std::vector<Amplitude>& m : kraus) {
        for (std::size_t a = 0; a < dim; ++a)
            for (std::size_t b = 0; b < dim; ++b)
                for (std::size_t a2 = 0; a2 < dim; ++a2)
                    for (std::size_t b2 = 0; b2 < dim; ++b2)
                        out[(a + dim * b) * sdim + (a2 + dim * b2)] +=
                            m[a * dim + a2] * std::conj(m[b * dim + b2]);
    }
    return out;
}

}  // namespace

DensityMatrix zero_density_matrix(std::size_t n_qubits) {
    if (n_qubits > max_density_qubits) throw std::invalid_argument(internal::density_width_message(n_qubits));
    internal::require_state_memory(2 * n_qubits);
    DensityMatrix rho;
    rho.n_qubits = n_qubits;
    rho.entries.assign(std::size_t{1} << (2 * n_qubits), Amplitude{0.0, 0.0});
    rho.entries[0] = 1.0;
    return rho;
}

void apply_unitary(DensityMatrix& rho, const std::vector<std::size_t>& qubits,
                   const std::vector<Amplitude>& matrix) {
    require_operation(rho, qubits, matrix.size());
    std::vector<std::size_t> columns = qubits;
    for (std::size_t& q : columns) q += rho.n_qubits;
    LentState lent(rho);
    internal::apply_matrix(lent.get(), qubits, matrix);
    internal::apply_matrix(lent.get(), columns, conjugated(matrix));
}

// Up to three qubits the channel is one dense pass of its superoperator (64 x 64 at most); wider
// channels are summed one Kraus term at a time.
void apply_kraus(DensityMatrix& rho, const std::vector<std::size_t>& qubits,
                 const std::vector<std::vector<Amplitude>>& kraus) {
    for (const std::vector<Amplitude>& m : kraus) require_operation(rho, qubits, m.size());
    const std::size_t k = qubits.size();
    if (k <= 3) {
        LentState lent(rho);
        internal::apply_matrix(lent.get(), both_sides(qubits, rho.n_qubits), superoperator(kraus, k));
        return;
    }
    std::vector<Amplitude> sum(rho.entries.size(), Amplitude{0.0, 0.0});
    for (const std::vector<Amplitude>& m : kraus) {
        DensityMatrix term = rho;
        apply_unitary(term, qubits, m);
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += term.entries[i];
    }
    rho.entries = std::move(sum);
}

std::vector<double> probabilities(const DensityMatrix& rho) {
    const std::size_t dim = std::size_t{1} << rho.n_qubits;
    std::vector<double> out(dim);
    for (std::size_t i = 0; i < dim; ++i) out[i] = rho.entries[i * (dim + 1)].real();
    return out;
}

// Tr(P rho) = sum_r <r ^ x| P |r> rho[r][r ^ x], with P|r> = i^(Y count) (-1)^popcount(r & z) |r ^ x>;
// summed over r in ascending order.
double expval(const DensityMatrix& rho, const std::string& pauli) {
    if (rho.entries.size() != (std::size_t{1} << (2 * rho.n_qubits)))
        throw std::invalid_argument(internal::state_size_message);
    if (pauli.size() != rho.n_qubits) throw std::invalid_argument(internal::pauli_length_message);
    const internal::PauliMasks masks = internal::pauli_masks(pauli);
    const unsigned phase = masks.n_y & 3u;
    const std::size_t dim = std::size_t{1} << rho.n_qubits;
    double result = 0.0;
    for (std::size_t r = 0; r < dim; ++r) {
        const unsigned sign = std::popcount(r & masks.zmask) & 1u;
        result += internal::times_i_power(phase + 2 * sign, rho.entries[r + dim * (r ^ masks.xmask)]).real();
    }
    return result;
}

}  // namespace vorn
