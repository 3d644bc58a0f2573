#pragma once

#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "simulation/messages.h"

// Pauli strings as masks, shared by the expectation values of a state vector and of a density matrix.
namespace vorn::internal {

// The X and Z masks of a Pauli string (rightmost character on qubit 0) and its number of Y
// factors. Characters are checked from the right, so the first bad one from the right is reported.
struct PauliMasks {
    std::size_t xmask = 0;
    std::size_t zmask = 0;
    unsigned n_y = 0;
};

inline PauliMasks pauli_masks(const std::string& pauli) {
    PauliMasks masks;
    const std::size_t n = pauli.size();
    for (std::size_t j = 0; j < n; ++j) {
        char c = pauli[n - 1 - j];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const std::size_t bit = std::size_t{1} << j;
        switch (c) {
            case 'I':
                break;
            case 'X':
                masks.xmask |= bit;
                break;
            case 'Z':
                masks.zmask |= bit;
                break;
            case 'Y':
                masks.xmask |= bit;
                masks.zmask |= bit;
                ++masks.n_y;
                break;
            default:
                throw std::invalid_argument(internal::pauli_character_message(c));
        }
    }
    return masks;
}

// phase * a for a phase i^k; exact (a swap of parts and sign changes), as the complex product is.
inline std::complex<double> times_i_power(unsigned k, std::complex<double> a) {
    switch (k & 3u) {
        case 0:
            return a;
        case 1:
            return {-a.imag(), a.real()};
        case 2:
            return {-a.real(), -a.imag()};
        default:
            return {a.imag(), -a.real()};
    }
}

}  // namespace vorn::internal
