/*
 * Builds and checks noise channels. Each named factory rejects probabilities outside [0, 1],
 * records its form and parameters, which name and operator== read, and builds the Kraus set. The
 * Pauli factories also keep one probability per Pauli string, indexed by base-4 digits per qubit,
 * and derive the Kraus matrices sqrt(p) P from it. Channel::kraus takes arbitrary matrices and
 * checks their size, finiteness and completeness.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "noise/messages.h"
#include "vorn/noise.h"

namespace vorn {
namespace {

using Amplitude = std::complex<double>;
using Matrix = Channel::Matrix;

// Completeness of a Kraus set is checked to this tolerance in every entry of sum K^dagger K.
constexpr double completeness_tolerance = 1e-10;

void require_probability(double p, const std::string& what, const std::string& channel) {
    // Written as a negated range test so that NaN also fails.
    if (!(p >= 0.0 && p <= 1.0)) throw std::invalid_argument(internal::probability_message(what, channel, p));
}

// The 2x2 Pauli matrices I, X, Y, Z, row-major.
constexpr Amplitude pauli_entry(std::size_t pauli, std::size_t row, std::size_t column) {
    switch (pauli) {
        case 1:
            return row != column ? Amplitude{1.0, 0.0} : Amplitude{};
        case 2:
            if (row == column) return {};
            return row == 0 ? Amplitude{0.0, -1.0} : Amplitude{0.0, 1.0};
        case 3:
            if (row != column) return {};
            return row == 0 ? Amplitude{1.0, 0.0} : Amplitude{-1.0, 0.0};
        default:
            // Pauli 0, the identity.
            return row == column ? Amplitude{1.0, 0.0} : Amplitude{};
    }
}

// The matrix of the Pauli string with index `index` (digit j in base 4 on qubit j), times `scale`.
Matrix pauli_string_matrix(std::size_t index, std::size_t n, double scale) {
    const std::size_t dim = std::size_t{1} << n;
    Matrix m(dim * dim);
    for (std::size_t r = 0; r < dim; ++r) {
        for (std::size_t c = 0; c < dim; ++c) {
            Amplitude value{scale, 0.0};
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t pauli = (index >> (2 * j)) & 3u;
                // Qubit j is bit j of the row and column index, so entry (r, c) is the product of
                // each qubit's 2x2 entry; e.g. index 1 with n = 2 is X on qubit 0, giving 1 at (1,
                // 0) and (3, 2).
                value *= pauli_entry(pauli, (r >> j) & 1u, (c >> j) & 1u);
            }
            m[r * dim + c] = value;
        }
    }
    return m;
}

// sqrt(p) P for every Pauli string of non-zero probability, in index order.
std::vector<Matrix> pauli_kraus(const std::vector<double>& probabilities, std::size_t n) {
    std::vector<Matrix> kraus;
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
        // Zero weights add no matrix, so bit_flip(0) has the identity alone and bit_flip(1) has X
        // alone.
        if (probabilities[i] > 0.0) kraus.push_back(pauli_string_matrix(i, n, std::sqrt(probabilities[i])));
    }
    return kraus;
}

std::size_t width_of(std::size_t entries) {
    for (std::size_t n = 1; n <= Channel::max_kraus_qubits; ++n) {
        // A 2^n by 2^n matrix has 4^n entries: 4 gives 1 qubit, 16 gives 2, and 8 throws.
        if (entries == (std::size_t{1} << (2 * n))) return n;
    }
    throw std::invalid_argument(internal::kraus_size_message(entries));
}

// The largest entry of |sum K^dagger K - I|.
double completeness_deviation(const std::vector<Matrix>& kraus, std::size_t dim) {
    double worst = 0.0;
    for (std::size_t r = 0; r < dim; ++r) {
        for (std::size_t c = 0; c < dim; ++c) {
            Amplitude sum{};
            for (const Matrix& k : kraus)
                for (std::size_t i = 0; i < dim; ++i) sum += std::conj(k[i * dim + r]) * k[i * dim + c];
            if (r == c) sum -= 1.0;
            worst = std::max(worst, std::abs(sum));
        }
    }
    return worst;
}

std::string with_arguments(const char* name, const std::vector<double>& arguments) {
    std::string text = name;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        text += i == 0 ? '(' : ',';
        text += internal::noise_number(arguments[i]);
    }
    // Gives name(a,b,...) with each argument printed by noise_number; with no arguments, the bare
    // name.
    return arguments.empty() ? text : text + ")";
}

}  // namespace

Channel Channel::depolarizing(double p, std::size_t n_qubits) {
    if (n_qubits != 1 && n_qubits != 2)
        throw std::invalid_argument(internal::depolarizing_width_message(n_qubits));
    require_probability(p, "the probability", "depolarizing");
    Channel channel;
    channel.form_ = Form::depolarizing;
    channel.parameters_ = {p, static_cast<double>(n_qubits)};
    channel.n_qubits_ = n_qubits;
    const std::size_t count = std::size_t{1} << (2 * n_qubits);
    // Splits p evenly over all 4^n strings and gives the identity the rest: p = 0.3 on one qubit
    // gives 0.075 each to X, Y and Z and 0.775 to I, summing to 1.
    const double each = p / static_cast<double>(count);
    channel.pauli_.assign(count, each);
    channel.pauli_[0] = 1.0 - p + each;
    channel.kraus_ = pauli_kraus(channel.pauli_, n_qubits);
    return channel;
}

Channel Channel::bit_flip(double p) {
    // Checked here first so a bad p is reported as bit_flip's. Form and parameters are then
    // overwritten, so name prints bit_flip(p) rather than pauli(p,0,0).
    require_probability(p, "the probability", "bit_flip");
    Channel channel = pauli(p, 0.0, 0.0);
    channel.form_ = Form::bit_flip;
    channel.parameters_ = {p};
    return channel;
}

Channel Channel::phase_flip(double p) {
    require_probability(p, "the probability", "phase_flip");
    Channel channel = pauli(0.0, 0.0, p);
    channel.form_ = Form::phase_flip;
    channel.parameters_ = {p};
    return channel;
}

Channel Channel::pauli(double px, double py, double pz) {
    require_probability(px, "px", "pauli");
    require_probability(py, "py", "pauli");
    require_probability(pz, "pz", "pauli");
    // Each probability alone is in [0, 1]; their sum must be at most 1 too, so that the identity's
    // 1 - sum is not negative.
    const double sum = px + py + pz;
    if (sum > 1.0) throw std::invalid_argument(internal::probability_sum_message("pauli", sum));
    Channel channel;
    channel.form_ = Form::pauli;
    channel.parameters_ = {px, py, pz};
    channel.pauli_ = {1.0 - sum, px, py, pz};
    channel.kraus_ = pauli_kraus(channel.pauli_, 1);
    return channel;
}

Channel Channel::amplitude_damping(double gamma) {
    require_probability(gamma, "gamma", "amplitude_damping");
    Channel channel;
    channel.form_ = Form::amplitude_damping;
    channel.parameters_ = {gamma};
    // Row-major: K0 keeps |0> and shrinks |1> by sqrt(1 - gamma); K1 takes |1> to |0> with
    // amplitude sqrt(gamma). pauli_ is not filled.
    channel.kraus_ = {{1.0, 0.0, 0.0, std::sqrt(1.0 - gamma)}, {0.0, std::sqrt(gamma), 0.0, 0.0}};
    return channel;
}

Channel Channel::phase_damping(double lambda) {
    require_probability(lambda, "lambda", "phase_damping");
    Channel channel;
    channel.form_ = Form::phase_damping;
    channel.parameters_ = {lambda};
    // K0 shrinks |1> by sqrt(1 - lambda); K1 keeps only |1>, with amplitude sqrt(lambda).
    channel.kraus_ = {{1.0, 0.0, 0.0, std::sqrt(1.0 - lambda)}, {0.0, 0.0, 0.0, std::sqrt(lambda)}};
    return channel;
}

Channel Channel::kraus(std::vector<Matrix> matrices) {
    if (matrices.empty()) throw std::invalid_argument(internal::empty_kraus_message);
    // The first matrix fixes the width, and every other matrix must match its size.
    const std::size_t n = width_of(matrices[0].size());
    for (const Matrix& m : matrices) {
        if (m.size() != matrices[0].size())
            throw std::invalid_argument(internal::kraus_mismatch_message(matrices[0].size(), m.size()));
        for (const Amplitude& a : m)
            if (!std::isfinite(a.real()) || !std::isfinite(a.imag()))
                throw std::invalid_argument(internal::kraus_not_finite_message);
    }
    const double deviation = completeness_deviation(matrices, std::size_t{1} << n);
    // The negated test also refuses a NaN deviation. The tolerance applies to each entry, not to a
    // norm.
    if (!(deviation <= completeness_tolerance))
        throw std::invalid_argument(internal::kraus_incomplete_message(deviation));
    Channel channel;
    channel.form_ = Form::kraus;
    channel.n_qubits_ = n;
    channel.kraus_ = std::move(matrices);
    return channel;
}

const std::vector<double>& Channel::pauli_probabilities() const {
    // Among the factories here, only depolarizing, bit_flip, phase_flip and pauli fill pauli_.
    if (pauli_.empty()) throw std::invalid_argument(internal::not_pauli_message);
    return pauli_;
}

std::string Channel::name() const {
    switch (form_) {
        case Form::depolarizing:
            return n_qubits_ == 1 ? with_arguments("depolarizing", {parameters_[0]})
                                  : with_arguments("depolarizing2", {parameters_[0]});
        case Form::bit_flip:
            return with_arguments("bit_flip", parameters_);
        case Form::phase_flip:
            return with_arguments("phase_flip", parameters_);
        case Form::pauli:
            return with_arguments("pauli", parameters_);
        case Form::amplitude_damping:
            return with_arguments("amplitude_damping", parameters_);
        case Form::phase_damping:
            return with_arguments("phase_damping", parameters_);
        case Form::kraus:
            return "kraus(" + std::to_string(kraus_.size()) + ")";
    }
    // Reached only if form_ holds a value outside the listed forms.
    return "channel";
}

bool operator==(const Channel& a, const Channel& b) {
    // pauli_ is not compared, since for every form built here it follows from form and parameters.
    // Doubles compare exactly.
    return a.form_ == b.form_ && a.n_qubits_ == b.n_qubits_ && a.parameters_ == b.parameters_ &&
           a.kraus_ == b.kraus_;
}

ReadoutError::ReadoutError(double p1_given0_, double p0_given1_)
    : p1_given0(p1_given0_), p0_given1(p0_given1_) {
    // The fields are set first and then checked; a failing check throws, so no ReadoutError is
    // built.
    require_probability(p1_given0, "p1_given0", "a readout error");
    require_probability(p0_given1, "p0_given1", "a readout error");
}

}  // namespace vorn
