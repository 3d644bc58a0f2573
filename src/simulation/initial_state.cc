#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "circuit/gate_shape.h"
#include "simulation/messages.h"
#include "vorn/simulation.h"

namespace vorn {

// The size is checked before anything runs, so a mismatched state is refused unchanged.
State run(const Circuit& circuit, State initial) {
    const std::size_t n = circuit.n_qubits();
    if (n >= 64 || initial.size() != std::size_t{1} << n) {
        throw std::invalid_argument(internal::initial_state_size_message(n, initial.size()));
    }
    apply_circuit(initial, circuit, internal::identity_map(n), nullptr);
    return initial;
}

}  // namespace vorn
