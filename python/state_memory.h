#pragma once

#include <bit>
#include <cstddef>

#include "vorn/statevector.h"

namespace vorn::python {

// Every state the bindings make outside a simulation (from an array, a pickle or a copy) asks here
// first, so that one too large for the memory left is refused before anything is allocated.
inline void require_room_for_state(std::size_t amplitudes) {
    internal::require_state_memory(
        amplitudes <= 1 ? 0 : static_cast<std::size_t>(std::bit_width(amplitudes - 1)));
}

inline State copy_state(const State& state) {
    require_room_for_state(state.amplitudes.size());
    return state;
}

}  // namespace vorn::python
