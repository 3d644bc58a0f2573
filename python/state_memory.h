#pragma once

#include <bit>
#include <cstddef>

#include "vorn/statevector.h"

namespace vorn::python {

// Every state the bindings make outside a simulation (from an array, a pickle or a copy) asks here
// first, so that one too large for the memory left is refused before anything is allocated.
inline void require_room_for_state(std::size_t amplitudes, Precision precision = Precision::Double) {
    internal::require_state_memory(
        amplitudes <= 1 ? 0 : static_cast<std::size_t>(std::bit_width(amplitudes - 1)), precision);
}

inline State copy_state(const State& state) {
    require_room_for_state(state.size(), state.precision);
    return state;
}

}  // namespace vorn::python
