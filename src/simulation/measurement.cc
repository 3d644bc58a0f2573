#include <bit>
#include <complex>
#include <stdexcept>

#include "simulation/engines.h"
#include "simulation/messages.h"
#include "simulation/pauli_masks.h"
#include "statevector/kernels.h"
#include "vorn/simulation.h"

namespace vorn {
using internal::pauli_masks;
using internal::PauliMasks;
using internal::times_i_power;

// Draws r in [0, 1) from two engine outputs (unit_draw), then walks the cumulative probabilities
// in index order; the first index whose running sum exceeds r is drawn. A state whose norm rounding left a
// little short of r yields the last index, and by the same rule so does a state with no probability
// at all (every amplitude zero, or a NaN, which no comparison passes): the draw is fixed to the last
// bit, so such a state is not refused but given its last index. A state with no amplitudes has no
// index to give and is refused before the engine is touched.
// A single-precision state is walked the same way, each amplitude widened to double first, so the
// running sum keeps double accuracy.
std::size_t measure(const State& state, std::mt19937& engine) {
    const std::size_t count = state.size();
    if (count == 0) throw std::invalid_argument(internal::empty_state_message);
    const double r = internal::unit_draw(engine);
    return internal::by_precision(state, [&]<class T>() -> std::size_t {
        const std::complex<T>* amps = internal::amplitudes_of<T>(state).data();
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double re = amps[i].real(), im = amps[i].imag();
            sum += re * re + im * im;
            if (sum > r) return i;
        }
        return count - 1;
    });
}

std::size_t measure(const State& state) { return measure(state, internal::default_measure_engine()); }

// The real part of <psi|P|psi>, with P|k> = i^(Y count) (-1)^popcount(k & zmask) |k ^ xmask>,
// summed over k in ascending order (the order fixes the rounding).
double expval(const State& state, const std::string& pauli) {
    const std::size_t count = state.size();
    if (count == 0 || !std::has_single_bit(count)) throw std::invalid_argument(internal::state_size_message);
    const auto n = static_cast<std::size_t>(std::countr_zero(count));
    if (pauli.size() != n) throw std::invalid_argument(internal::pauli_length_message);
    const PauliMasks masks = pauli_masks(pauli);
    const unsigned phase = masks.n_y & 3u;
    // Single-precision amplitudes are widened to double, and the sum is kept in double.
    return internal::by_precision(state, [&]<class T>() {
        const std::complex<T>* amps = internal::amplitudes_of<T>(state).data();
        const auto widened = [amps](std::size_t k) {
            return std::complex<double>{static_cast<double>(amps[k].real()), static_cast<double>(amps[k].imag())};
        };
        double result = 0.0;
        for (std::size_t k = 0; k < count; ++k) {
            const unsigned sign = std::popcount(k & masks.zmask) & 1u;
            const std::complex<double> t = times_i_power(phase + 2 * sign, widened(k));
            const std::complex<double> a = widened(k ^ masks.xmask);
            // Re(conj(a) * t), with the products formed separately as the complex product forms them.
            result += a.real() * t.real() + a.imag() * t.imag();
        }
        return result;
    });
}

double expval(const State& state, const Hamiltonian& hamiltonian) {
    double result = 0.0;
    for (const auto& [coefficient, pauli] : hamiltonian) result += expval(state, pauli) * coefficient;
    return result;
}

}  // namespace vorn
