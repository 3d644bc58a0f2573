/*
 * Builds the two state-vector lowerings by filling one shared Lowering record and passing it to
 * the general lower, and reads a state's qubit count from its size.
 */
#include "statevector/program.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace vorn::internal {
namespace {

std::string state_size_message(std::size_t size) {
    return "vorn: a state of " + std::to_string(size) + " amplitudes does not hold a power of two";
}

}  // namespace

Program lower(const Circuit& circuit, const std::vector<std::size_t>& qubit_map, std::size_t n_qubits) {
    Lowering lowering;
    lowering.qubit_map = &qubit_map;
    lowering.state_qubits = n_qubits;
    lowering.single_state = true;
    Program program = lower(circuit, lowering);
    // Here the refusal is raised on the spot with the "vorn: " prefix, so a caller of this
    // overload never receives an unsound program.
    require_sound(program, "vorn: ", Measurements::ignored);
    return program;
}

Program lower_single_state(const Circuit& circuit) {
    Lowering lowering;
    lowering.from_zero = true;
    lowering.single_state = true;
    return lower(circuit, lowering);
}

std::size_t state_qubit_count(const State& state) {
    const std::size_t size = state.size();
    if (!std::has_single_bit(size)) throw std::invalid_argument(state_size_message(size));
    // For example, 8 amplitudes give countr_zero(8) = 3 qubits, while 12 fails has_single_bit and
    // throws; an empty state (size 0) is refused as well.
    return static_cast<std::size_t>(std::countr_zero(size));
}

}  // namespace vorn::internal
