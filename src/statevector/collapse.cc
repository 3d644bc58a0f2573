#include "statevector/collapse.h"

#include <cmath>
#include <complex>
#include <cstddef>

#include "statevector/index_walk.h"

namespace vorn::internal {

using Amplitude = std::complex<double>;

double probability_of_one(const State& state, std::size_t qubit) {
    const Amplitude* a = state.amplitudes.data();
    const std::size_t size = state.amplitudes.size();
    const std::size_t bit = std::size_t{1} << qubit;
    double p1 = 0.0;
    for (std::size_t base = bit; base < size; base += 2 * bit)
        for (std::size_t i = base; i < base + bit; ++i)
            p1 += a[i].real() * a[i].real() + a[i].imag() * a[i].imag();
    return p1;
}

int measure_and_collapse(State& state, std::size_t qubit, double r, Collapse how) {
    const double p1 = probability_of_one(state, qubit);
    const int outcome = r < p1 ? 1 : 0;
    const double kept = outcome == 1 ? p1 : 1.0 - p1;
    const double scale = kept > 0.0 ? 1.0 / std::sqrt(kept) : 0.0;
    Amplitude* a = state.amplitudes.data();
    const std::size_t size = state.amplitudes.size();
    const std::size_t bit = std::size_t{1} << qubit;
    if (how == Collapse::drop) {
        // In place: the kept amplitude of new index j sits at an old index >= j.
        const std::size_t from = outcome == 1 ? bit : 0;
        for (std::size_t j = 0; j < size / 2; ++j) a[j] = a[insert_zero_bit(j, qubit) | from] * scale;
        state.amplitudes.resize(size / 2);
        return outcome;
    }
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            if (outcome == 0) {
                a[i] *= scale;
                a[i + bit] = 0.0;
            } else if (how == Collapse::to_zero) {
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

}  // namespace vorn::internal
