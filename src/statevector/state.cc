#include <stdexcept>

#include "vorn/statevector.h"

namespace vorn {

State zero_state(std::size_t n_qubits) {
    State state;
    // 2^n amplitudes of 16 bytes exceed what a vector can hold from 59 qubits on; from 64 on the
    // count cannot even be formed as a shift, so both are refused before any allocation.
    if (n_qubits >= 64 || (std::size_t{1} << n_qubits) > state.amplitudes.max_size()) {
        throw std::length_error("cannot create std::vector larger than max_size()");
    }
    state.amplitudes.assign(std::size_t{1} << n_qubits, {0.0, 0.0});
    state.amplitudes[0] = {1.0, 0.0};
    return state;
}

}  // namespace vorn
