#include "statevector/collapse.h"

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "statevector/index_walk.h"
#include "statevector/kernels.h"

namespace vorn::internal {

namespace {

// The probability is summed in double whatever the element type, each |a|^2 formed from the
// amplitude widened to double: a float sum over 2^n terms would lose digits that the draw reads.
template <class T>
double probability_of_one_as(const State& state, std::size_t qubit) {
    const std::complex<T>* a = amplitudes_of<T>(state).data();
    const std::size_t size = amplitudes_of<T>(state).size();
    const std::size_t bit = std::size_t{1} << qubit;
    double p1 = 0.0;
    for (std::size_t base = bit; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            const double re = a[i].real(), im = a[i].imag();
            p1 += re * re + im * im;
        }
    }
    return p1;
}

// The kept amplitudes are scaled by 1/sqrt(P) formed in double and rounded once to T.
template <class T>
void collapse_as(State& state, std::size_t qubit, int outcome, double scale_given, Collapse how) {
    using Amp = std::complex<T>;
    const T scale = static_cast<T>(scale_given);
    std::vector<Amp>& amplitudes = amplitudes_of<T>(state);
    Amp* a = amplitudes.data();
    const std::size_t size = amplitudes.size();
    const std::size_t bit = std::size_t{1} << qubit;
    if (how == Collapse::drop) {
        // In place: the kept amplitude of new index j sits at an old index >= j.
        const std::size_t from = outcome == 1 ? bit : 0;
        for (std::size_t j = 0; j < size / 2; ++j) a[j] = a[insert_zero_bit(j, qubit) | from] * scale;
        amplitudes.resize(size / 2);
        return;
    }
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            if (outcome == 0) {
                a[i] *= scale;
                a[i + bit] = T{0};
            } else if (how == Collapse::to_zero) {
                a[i] = a[i + bit] * scale;
                a[i + bit] = T{0};
            } else {
                a[i] = T{0};
                a[i + bit] *= scale;
            }
        }
    }
}

}  // namespace

double probability_of_one(const State& state, std::size_t qubit) {
    return by_precision(state, [&]<class T>() { return probability_of_one_as<T>(state, qubit); });
}

int measure_and_collapse(State& state, std::size_t qubit, double r, Collapse how) {
    const double p1 = probability_of_one(state, qubit);
    const int outcome = r < p1 ? 1 : 0;
    const double kept = outcome == 1 ? p1 : 1.0 - p1;
    const double scale = kept > 0.0 ? 1.0 / std::sqrt(kept) : 0.0;
    by_precision(state, [&]<class T>() { collapse_as<T>(state, qubit, outcome, scale, how); });
    return outcome;
}

}  // namespace vorn::internal
