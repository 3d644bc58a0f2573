#include "simulation/trajectory_noise.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "simulation/engines.h"

// Sequential loops in ascending index order, like the other per-shot kernels: a shot's result
// depends on its engine alone.
namespace vorn::internal {
namespace {

using Amplitude = std::complex<double>;

// The index offsets of the 2^k amplitudes a k-qubit operator mixes, and the mask of its qubits.
struct Spread {
    std::array<std::size_t, 16> offset{};
    std::size_t dim = 0;
    std::size_t mask = 0;
};

Spread spread_of(const Instruction& step, const std::size_t* positions) {
    Spread s;
    const std::size_t k = step.qubits.size();
    s.dim = std::size_t{1} << k;
    for (std::size_t j = 0; j < k; ++j) s.mask |= std::size_t{1} << positions[j];
    for (std::size_t r = 0; r < s.dim; ++r) {
        std::size_t o = 0;
        for (std::size_t j = 0; j < k; ++j)
            if ((r >> j) & 1u) o |= std::size_t{1} << positions[j];
        s.offset[r] = o;
    }
    return s;
}

// Row r of K times each group of 2^k amplitudes K mixes (the indices base + offset[r], for every
// base with the operator's bits clear), handed to out(r, base, sum) in ascending order of base
// and r. A group is read whole before any of its sums is handed out.
template <class T, class Out>
void for_each_product(const std::complex<T>* a, std::size_t size, const Spread& s, const Amplitude* m, Out out) {
    std::array<Amplitude, 16> in{};
    for (std::size_t base = 0; base < size; ++base) {
        if ((base & s.mask) != 0) continue;
        for (std::size_t r = 0; r < s.dim; ++r) {
            const std::complex<T> x = a[base + s.offset[r]];
            in[r] = {static_cast<double>(x.real()), static_cast<double>(x.imag())};
        }
        for (std::size_t r = 0; r < s.dim; ++r) {
            Amplitude sum = 0.0;
            for (std::size_t c = 0; c < s.dim; ++c) sum += m[r * s.dim + c] * in[c];
            out(r, base, sum);
        }
    }
}

// ||K psi||^2 without changing the state.
template <class T>
double branch_weight(const std::complex<T>* a, std::size_t size, const Spread& s, const Amplitude* m) {
    double total = 0.0;
    for_each_product(a, size, s, m,
                     [&](std::size_t, std::size_t, Amplitude sum) { total += std::norm(sum); });
    return total;
}

// psi -> scale K psi.
template <class T>
void apply_branch(std::complex<T>* a, std::size_t size, const Spread& s, const Amplitude* m, double scale) {
    for_each_product(a, size, s, m, [&](std::size_t r, std::size_t base, Amplitude sum) {
        const Amplitude scaled = sum * scale;
        a[base + s.offset[r]] = {static_cast<T>(scaled.real()), static_cast<T>(scaled.imag())};
    });
}

// Pauli 1 (X), 2 (Y) or 3 (Z) on qubit q.
template <class T>
void apply_pauli(std::complex<T>* a, std::size_t size, std::size_t q, std::size_t pauli) {
    const std::size_t bit = std::size_t{1} << q;
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            const std::complex<T> a0 = a[i];
            const std::complex<T> a1 = a[i + bit];
            switch (pauli) {
                case 1:
                    a[i] = a1;
                    a[i + bit] = a0;
                    break;
                case 2:
                    a[i] = {a1.imag(), -a1.real()};        // -i a1
                    a[i + bit] = {-a0.imag(), a0.real()};  // i a0
                    break;
                default:
                    a[i + bit] = -a1;
                    break;
            }
        }
    }
}

template <class T>
void apply_pauli_string_as(std::complex<T>* a, std::size_t size, const Instruction& step,
                           const std::size_t* positions, std::size_t index) {
    for (std::size_t j = 0; j < step.qubits.size(); ++j) {
        const std::size_t pauli = (index >> (2 * j)) & 3u;
        if (pauli != 0) apply_pauli(a, size, positions[j], pauli);
    }
}

template <class T>
void apply_channel_as(std::complex<T>* a, std::size_t size, const Instruction& step, const std::size_t* positions,
                      std::mt19937& engine) {
    if (!step.weights.empty()) {
        apply_pauli_string_as(a, size, step, positions, draw_pauli(step, engine));
        return;
    }
    const double r = unit_draw(engine);
    const Spread s = spread_of(step, positions);
    const std::vector<Channel::Matrix>& kraus = step.channel->kraus_matrices();
    // The last branch of non-zero weight takes what rounding leaves above the sum.
    double cumulative = 0.0;
    std::size_t chosen = kraus.size();
    double chosen_weight = 0.0;
    for (std::size_t k = 0; k < kraus.size(); ++k) {
        const double w = branch_weight(a, size, s, kraus[k].data());
        if (w <= 0.0) continue;
        chosen = k;
        chosen_weight = w;
        cumulative += w;
        if (r < cumulative) break;
    }
    if (chosen == kraus.size()) return;  // a zero state stays zero
    apply_branch(a, size, s, kraus[chosen].data(), 1.0 / std::sqrt(chosen_weight));
}

}  // namespace

std::size_t draw_pauli(const Instruction& step, std::mt19937& engine) {
    const double r = unit_draw(engine);
    std::size_t drawn = 0;
    while (drawn + 1 < step.weights.size() && !(r < step.weights[drawn])) ++drawn;
    return drawn;
}

void apply_pauli_string(Amplitude* a, std::size_t size, const Instruction& step, const std::size_t* positions,
                        std::size_t index) {
    apply_pauli_string_as(a, size, step, positions, index);
}

void apply_pauli_string(std::complex<float>* a, std::size_t size, const Instruction& step,
                        const std::size_t* positions, std::size_t index) {
    apply_pauli_string_as(a, size, step, positions, index);
}

void apply_channel(Amplitude* a, std::size_t size, const Instruction& step, const std::size_t* positions,
                   std::mt19937& engine) {
    apply_channel_as(a, size, step, positions, engine);
}

void apply_channel(std::complex<float>* a, std::size_t size, const Instruction& step, const std::size_t* positions,
                   std::mt19937& engine) {
    apply_channel_as(a, size, step, positions, engine);
}

void apply_readout(std::uint8_t* row, const Instruction& step, std::mt19937& engine) {
    const double r = unit_draw(engine);
    std::uint8_t& bit = row[step.clbit];
    const double flip = bit == 0 ? step.weights[0] : step.weights[1];
    if (r < flip) bit = static_cast<std::uint8_t>(bit ^ 1u);
}

}  // namespace vorn::internal
